#!/usr/bin/env bash
# Builds the Debian package quorvel_<version>_<arch>.deb in build-pkg/ (no sanitizers, no
# tests), with Debian's hardening flags, and prints its file name on the last line.
#   ./scripts/package.sh && sudo apt-get install ./build-pkg/quorvel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) computes Depends.
bash scripts/deps.sh dpkg-dev
dir=${QV_PACKAGE_DIR:-build-pkg}
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_FUZZ=OFF "${launcher[@]}" > /dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/quorvel_*.deb
(cd "$dir" && cpack -G DEB > cpack.log) || { cat "$dir/cpack.log"; exit 1; }
ls "$dir"/quorvel_*.deb
