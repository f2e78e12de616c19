#!/usr/bin/env bash
# The C++ sources in the format of .clang-format (Debian 12's clang-format 14).
#   scripts/format.sh          lists the files that are not formatted; status 1 if any
#   scripts/format.sh --fix    formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=$(clang-format --dry-run -Werror "${files[@]}" 2>&1 | grep -oE '^[^:]+\.(cpp|h)' | sort -u || true)
if [ -n "$bad" ]; then
  echo "not formatted (run scripts/format.sh --fix):" >&2
  echo "$bad" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
