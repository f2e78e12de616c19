#!/usr/bin/env bash
# CPU of an idle quorvel: the whole process's user and system time from /proc over a span of
# wall time (60 s unless given), after 5 s to settle, in % of one core, and how often it woke
# up (its voluntary context switches: steadier than the CPU share on a busy machine); nothing
# is clicked.
# Three cases: the default simulated network with all plug-ins, --bus none with all
# plug-ins, and the simulated network without plug-ins. Runs on its own virtual X server.
#   bench/idle_cpu.sh [BUILD_DIR [SECONDS]]
set -euo pipefail
build=${1:-build}
span=${2:-60}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset > /dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
mkdir -p "$work/no-plugins"
ticks_per_s=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Times the process went to sleep of its own accord: its wake-ups, summed over its threads.
wakes() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

measure() {
  local label=$1
  shift
  "$build/host/quorvel" --session "$work/session-$RANDOM.ini" "$@" > /dev/null 2> "$work/err" &
  local pid=$!
  pids+=("$pid")
  sleep 5
  local t0 c0 w0 t1 c1 w1
  t0=$(date +%s.%N)
  c0=$(cpu_ticks "$pid")
  w0=$(wakes "$pid")
  sleep "$span"
  c1=$(cpu_ticks "$pid")
  w1=$(wakes "$pid")
  t1=$(date +%s.%N)
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v l="$label" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v hz="$ticks_per_s" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%-44s %5.2f %% of one core, %4.0f wake-ups/s (%.0f s)\n", l, 100 * c / hz / (t1 - t0), w / (t1 - t0), t1 - t0 }'
}

echo "idle quorvel, CPU of the whole process"
measure "default simulated network, six plug-ins:" --plugins "$build/plugins-out"
measure "--bus none, six plug-ins:" --bus none --plugins "$build/plugins-out"
measure "simulated network, no plug-ins:" --plugins "$work/no-plugins"
