#!/usr/bin/env bash
# Installs what is missing, builds, and starts quorvel with all six plug-ins on the
# simulated CAN network. Extra arguments go to quorvel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target quorvel plugins
exec build/host/quorvel --plugins build/plugins-out "$@"
