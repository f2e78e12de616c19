#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. The GUI tests run under
# a virtual X server when there is no display. QV_SANITIZE=ON builds with ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=build-check
[ "${QV_SANITIZE:-OFF}" = ON ] && dir=build-asan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE="${QV_SANITIZE:-OFF}"
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
# A test that hangs fails after 15 minutes instead of holding the run until CI gives up.
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --timeout 900 -j"$(nproc)"
else
  ctest --output-on-failure --timeout 900 -j"$(nproc)"
fi
