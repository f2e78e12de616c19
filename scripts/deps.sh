#!/usr/bin/env bash
# Installs the Debian packages the build (rsvg-convert renders the icon's PNG sizes), the
# tests and the fuzz run need, and those named as arguments, when missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libgtk2.0-dev libgtest-dev libbenchmark-dev
      xvfb xauth xfonts-base clang libclang-rt-14-dev python3-can librsvg2-bin "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
