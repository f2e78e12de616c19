#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), checks it (lintian, desktop entry, man
# pages, contents), installs it with apt-get and starts each program from the installed
# files: quorvel --version prints the package's version, the command-line tools answer
# --help and --version and quorvel-dcf commissions the simulated sample device from the
# installed sample DCF, and quorvel from PATH opens its six pages under Xvfb and ends with
# status 0 on SIGTERM. An installed quorvel package is replaced, and the one installed here
# is removed again at the end. Needs root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh dpkg-dev lintian desktop-file-utils man-db
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
dir=${QV_PACKAGE_DIR:-build-pkg}
deb=$(QV_PACKAGE_DIR="$dir" bash scripts/package.sh | tail -n 1)
deb=$(realpath "$deb")
version=$(dpkg-deb -f "$deb" Version)
tmp=$(mktemp -d)
xvfb_pid=""
installed_here=0
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  if [ "$installed_here" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q quorvel > /dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "package-test: $*" >&2; exit 1; }
echo "== package $deb"

# The package itself.
lintian --fail-on error "$deb" || fail "lintian reports errors"
dpkg-deb -x "$deb" "$tmp/root"
share=$tmp/root/usr/share
for f in usr/bin/quorvel usr/share/applications/quorvel.desktop \
         usr/share/icons/hicolor/scalable/apps/quorvel.svg usr/share/icons/hicolor/48x48/apps/quorvel.png \
         usr/share/quorvel/examples/sample_device.eds usr/share/quorvel/examples/sample_device.dcf \
         usr/share/doc/quorvel/copyright usr/share/doc/quorvel/changelog.gz; do
  [ -f "$tmp/root/$f" ] || fail "/$f is not in the package"
done
for p in kalvet tessaro vorrin mirsk ostrel lumica; do
  [ -f "$tmp/root/usr/lib/quorvel/lib$p.so" ] || fail "plug-in lib$p.so is not in the package"
done
desktop-file-validate "$share/applications/quorvel.desktop" || fail "the desktop entry is not valid"
# quorvel, and the command-line tools when this tree builds them.
mapfile -t programs < "$dir/packaged-programs.txt"
[ "${programs[0]}" = quorvel ] || fail "$dir/packaged-programs.txt does not start with quorvel"
for p in "${programs[@]}"; do
  [ -f "$tmp/root/usr/bin/$p" ] || fail "/usr/bin/$p is not in the package"
  page=$share/man/man1/$p.1.gz
  [ -f "$page" ] || fail "no man page for $p"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man page of $p: $warnings"
done

# Installed as a user installs it.
dpkg-query -W -f='${Status}' quorvel 2> /dev/null | grep -q "install ok installed" && $sudo dpkg -r quorvel > /dev/null
installed_here=1
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$deb" > "$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log"; fail "apt-get install failed"; }
cd "$tmp"  # nothing of the source tree is at hand from here on
[ "$(command -v quorvel)" = /usr/bin/quorvel ] || fail "quorvel is not the installed /usr/bin/quorvel"
[ "$(quorvel --version)" = "quorvel $version" ] || fail "quorvel --version says '$(quorvel --version)', the package $version"
for p in "${programs[@]:1}"; do
  "$p" --help > "$tmp/$p.help" || fail "$p --help failed"
  grep -q -- --bus "$tmp/$p.help" || fail "$p --help does not list --bus"
  [ "$("$p" --version)" = "$p $version" ] || fail "$p --version says '$("$p" --version)', the package $version"
done
# The installed sample DCF commissions the simulated sample device built from the installed EDS.
if [[ " ${programs[*]} " == *" quorvel-dcf "* ]]; then
  quorvel-dcf --bus sim --node 5 --dcf /usr/share/quorvel/examples/sample_device.dcf > "$tmp/dcf.out" ||
    { cat "$tmp/dcf.out"; fail "quorvel-dcf did not commission the sample device"; }
  tail -n 1 "$tmp/dcf.out"
fi

# quorvel from PATH on a virtual display, with a fresh home: its six pages, the sample
# device from the installed examples, and a clean end on SIGTERM.
exec 3> "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset > "$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
mkdir -p "$tmp/home"
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config DISPLAY=:$(cat "$tmp/display") quorvel 2> "$tmp/quorvel.err" &
pid=$!
pages="6 plug-in(s) loaded: Kalvet, Tessaro, Vorrin, Mirsk, Ostrel, Lumica"
for _ in $(seq 300); do
  grep -qF "$pages" "$tmp/quorvel.err" && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.1
done
grep -qF "$pages" "$tmp/quorvel.err" || { cat "$tmp/quorvel.err"; fail "quorvel did not show its six pages"; }
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
cat "$tmp/quorvel.err"
[ "$rc" = 0 ] || fail "quorvel ended with status $rc on SIGTERM"
grep -qE "plug-ins from /usr(/bin/\.\.)?/lib/quorvel;" "$tmp/quorvel.err" || fail "the plug-ins did not come from /usr/lib/quorvel"
! grep -E "CRITICAL|WARNING|not loaded" "$tmp/quorvel.err" || fail "quorvel reported faults"
grep -q "^\[Lumica\]" "$tmp/home/.config/quorvel/session.ini" || fail "the session was not saved"
echo "== package $version: installed and started"
