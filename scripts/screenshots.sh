#!/usr/bin/env bash
# Remakes the README's screenshots (docs/screenshots/*.png): quorvel from build/ on the
# default simulated network, on a virtual X server with openbox, one picture per shot.
# A shot is a line of `shots`: its file name, the keys pressed from the first page (the
# Kalvet tab has the focus), and the keys that close what the shot opened, if anything.
# Relative paths and a fresh session keep the pictures the same from run to run.
#   ./scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
shots=(
  "kalvet||"
  "tessaro|Right|"
  "vorrin|Right Right|"
  "mirsk|Right Right Right|"
  "ostrel|Right Right Right Right|"
  "lumica|Right Right Right Right Right|"
  "trace|F9|F9"
  "about|alt+h Return|Escape"
)
out=docs/screenshots
bash scripts/deps.sh openbox xdotool imagemagick
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target quorvel plugins
work=build/screenshots
rm -rf "$work"
mkdir -p "$work" "$out"
# Lumica shows a table rather than its empty first view.
printf '[Lumica]\nlumi_page=3\n' > "$work/session.ini"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; }
trap cleanup EXIT
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# Waits (at most 30 s) until xdotool finds a visible window whose name matches; prints its id.
find_window() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1 | grep . && return 0
    sleep 0.1
  done
  echo "screenshots: no window \"$1\" appeared" >&2
  return 1
}
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
# openbox manages windows once its own check window is there; one mapped before may stay unmanaged.
for _ in $(seq 300); do xdotool search --name '^Openbox$' > /dev/null 2>&1 && break; sleep 0.1; done
build/host/quorvel --plugins build/plugins-out --session "$work/session.ini" 2> "$work/quorvel.err" &
quorvel=$!
pids+=("$quorvel")
win=$(find_window "^quorvel - bus")
xdotool windowactivate --sync "$win"
sleep 1  # the window manager places and draws the window

for shot in "${shots[@]}"; do
  IFS='|' read -r name keys close <<< "$shot"
  # Back to the first page: a click on its tab, which also gives the tabs the focus.
  xdotool windowactivate --sync "$win" mousemove --window "$win" 20 38 click 1
  # shellcheck disable=SC2086
  [ -n "$keys" ] && xdotool key --clearmodifiers $keys
  sleep 1  # let the page draw
  import -window "$(xdotool getactivewindow)" -strip "$out/$name.png"
  # shellcheck disable=SC2086
  [ -n "$close" ] && xdotool key --clearmodifiers $close
  echo "$out/$name.png"
done
kill -TERM "$quorvel"
wait "$quorvel"
