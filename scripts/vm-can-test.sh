#!/usr/bin/env bash
# SocketCAN on a real Linux CAN stack: boots Debian's kernel under qemu (software emulation
# is enough) from an initramfs with busybox, the CAN modules, iproute2, can-utils and the
# project's programs, and runs the CAN tests inside on vcan0 (scripts/vm-can-init.sh). Every
# test's outcome comes out over the serial console; the exit status is 0 when all passed.
#
#   scripts/vm-can-test.sh [BUILD_DIR]    default build-vm, configured and built when needed
#
# Everything comes from Debian's packages: the tools are installed when missing, the kernel
# package is downloaded into BUILD_DIR/vm-cache. QV_VM_TIMEOUT (seconds, default 240)
# bounds the machine's run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-vm}
timeout_s=${QV_VM_TIMEOUT:-240}
cache=$build/vm-cache
work=$build/vm
started=$(date +%s)
say() { echo "vm-can-test: $*"; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Host tools: qemu, cpio, and the packages whose programs go into the machine.
pkgs=(qemu-system-x86 cpio busybox-static can-utils iproute2 binutils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The kernel: the package linux-image-amd64 currently points to, downloaded once.
kernel_pkg() {
  apt-cache show --no-all-versions linux-image-amd64 2>/dev/null |
    sed -n 's/^Depends: \(linux-image-[^ ,]*\).*/\1/p' | head -n 1
}
pkg=$(kernel_pkg)
if [ -z "$pkg" ]; then
  $sudo apt-get update -q
  pkg=$(kernel_pkg)
fi
[ -n "$pkg" ] || { say "apt-cache knows no linux-image-amd64"; exit 1; }
mkdir -p "$cache"
kdir=$cache/$pkg
if [ ! -f "$kdir/ready" ]; then
  rm -rf "$cache"/linux-image-* "$kdir"
  apt_opts=()
  # apt's download user can not write into a folder of another user's build tree.
  [ "$(id -u)" -eq 0 ] && apt_opts=(-o APT::Sandbox::User=root)
  (cd "$cache" && apt-get download -q "${apt_opts[@]}" "$pkg")
  mkdir -p "$kdir"
  dpkg-deb --fsys-tarfile "$cache/${pkg}"_*.deb |
    tar -x -C "$kdir" --wildcards './boot/vmlinuz-*' '*/net/can/can.ko*' '*/net/can/can-raw.ko*' \
      '*/drivers/net/can/dev/can-dev.ko*' '*/drivers/net/can/vcan.ko*'
  find "$kdir" -name '*.ko.xz' -exec xz -d {} +
  rm -f "$cache/${pkg}"_*.deb
  touch "$kdir/ready"
fi
vmlinuz=$(ls "$kdir"/boot/vmlinuz-*)

# The project's programs.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCH=OFF > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target quorvel-dcf quorvel-sim bus_socketcan_test
prepared=$(date +%s)

# The initramfs: each program with the shared libraries ldd names, at the same paths.
root=$work/root
rm -rf "$root"
mkdir -p "$root"/{bin,usr/bin,lib/modules,proc,sys,dev,tmp,root,etc,usr/share/quorvel/examples}
add_libs() {
  ldd "$1" | grep -o '/[^ ]*' | while read -r lib; do
    [ -e "$root$lib" ] || install -D -m 755 "$(readlink -f "$lib")" "$root$lib"
  done
}
add_prog() {  # FILE: into /usr/bin, without debugging information
  strip --strip-debug -o "$root/usr/bin/$(basename "$1")" "$1"
  add_libs "$1"
}
install -m 755 "$(command -v busybox)" "$root/bin/busybox"
for prog in "$(PATH=$PATH:/usr/sbin:/sbin command -v ip)" "$(command -v candump)" "$(command -v cansend)" \
  "$build/tools/quorvel_dcf/quorvel-dcf" "$build/tools/quorvel_sim/quorvel-sim" \
  "$build/tests/bus/bus_socketcan_test"; do
  add_prog "$prog"
done
for m in can can-raw can-dev vcan; do
  cp "$(find "$kdir" -name "$m.ko")" "$root/lib/modules/"
done
cp examples/sample_device.eds examples/sample_device.dcf "$root/usr/share/quorvel/examples/"
echo "root:x:0:0:root:/root:/bin/sh" > "$root/etc/passwd"
cp tests/lsan.supp "$root/etc/lsan.supp"
install -m 755 scripts/vm-can-init.sh "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) > "$work/initrd.cpio"

# Boot; the console is shown as it comes and kept in BUILD_DIR/vm/console.log. -no-reboot
# and panic=-1 end qemu when /init ends or the kernel panics; the timeout ends a hang.
# One processor: the kernel then hands each frame to every socket before the next frame, so
# candump sees the frames in the order the programs saw them. With two, the reply to a frame
# can reach candump before that frame does.
accel=(-accel tcg)
[ -w /dev/kvm ] && accel=(-accel kvm)
say "booting $(basename "$vmlinuz") (initramfs $(du -m "$work/initrd.cpio" | cut -f1) MB)"
set +e
timeout -k 10 "$timeout_s" qemu-system-x86_64 "${accel[@]}" -m 512 -smp 1 -display none -monitor none \
  -serial stdio -no-reboot -nic none -kernel "$vmlinuz" -initrd "$work/initrd.cpio" \
  -append "console=ttyS0 quiet panic=-1" < /dev/null | tr -d '\r' | tee "$work/console.log"
qemu_status=${PIPESTATUS[0]}
set -e
finished=$(date +%s)

# The outcome of every test, then the verdict.
echo
say "results (preparing $((prepared - started)) s, initramfs and machine $((finished - prepared)) s):"
grep -E '^QVTEST (PASS|FAIL) ' "$work/console.log" | sed 's/^QVTEST /  /' || true
end=$(grep -E '^QVTEST END [0-9]+ [0-9]+$' "$work/console.log" | tail -n 1 || true)
if [ -z "$end" ]; then
  if [ "$qemu_status" -eq 124 ]; then say "the machine did not finish within $timeout_s s"
  else say "the machine ended before its tests did (qemu exit status $qemu_status)"; fi
  passed=$(grep -c '^QVTEST PASS ' "$work/console.log" || true)
  failed=$(grep -c '^QVTEST FAIL ' "$work/console.log" || true)
  say "$passed passed, $((failed + 1)) failed"
  exit 1
fi
read -r _ _ passed failed <<< "$end"
say "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
