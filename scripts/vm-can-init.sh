#!/bin/busybox sh
# /init of the CAN test machine that scripts/vm-can-test.sh boots: loads the CAN modules,
# brings up vcan0 and runs the tests on it. Each test prints one "QVTEST PASS|FAIL name"
# line on the console, the end "QVTEST END passed failed"; then the machine powers off.
/bin/busybox mount -t proc proc /proc
/bin/busybox --install -s /bin
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
dmesg -n 1  # kernel messages would break the result lines apart
export PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8
# The test suite's sanitizer settings, for programs of a build with QV_SANITIZE=ON.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=/etc/lsan.supp:print_suppressions=0
cd /tmp

passed=0
failed=0
result() {  # PASS|FAIL NAME [DETAIL]
    echo "QVTEST $1 $2${3:+: $3}"
    if [ "$1" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
# Waits up to 10 s for a fixed text in a file.
wait_for() {  # TEXT FILE
    n=0
    until grep -qF -- "$1" "$2" 2>/dev/null; do
        n=$((n + 1))
        [ $n -gt 100 ] && return 1
        sleep 0.1
    done
}
show() {  # FILE: shown on the console, each line marked with the file's name
    sed "s|^|  $1: |" "$1"
}

# The CAN stack and vcan0.
why=""
for m in can can-raw can-dev vcan; do
    insmod /lib/modules/$m.ko || why="$why insmod $m failed;"
done
ip link add dev vcan0 type vcan || why="$why ip link add vcan0 failed;"
ip link set up vcan0 || why="$why ip link set up vcan0 failed;"
if [ -z "$why" ]; then result PASS vcan0 "modules can, can-raw, can-dev, vcan loaded, interface up"
else result FAIL vcan0 "$why"; fi

# The SocketCAN back-end's own tests on the kernel's socket. A skipped test is a failure
# here: this machine has everything the tests need.
timeout 180 bus_socketcan_test --gtest_color=no > gtest.out 2>&1
rc=$?
show gtest.out
ran=0
# "[       OK ] Suite.Name (3 ms)", "[  FAILED  ] Suite.Name (3 ms)", "[  SKIPPED ] ..."
sed -En 's/^\[ *(OK|FAILED|SKIPPED) *\] ([A-Za-z0-9_./]+) \(.*$/\1 \2/p' gtest.out > gtest.results
while read -r outcome name; do
    ran=$((ran + 1))
    case $outcome in
    OK) result PASS "$name" ;;
    SKIPPED) result FAIL "$name" "skipped on a machine with vcan0" ;;
    *) result FAIL "$name" ;;
    esac
done < gtest.results
# A crash or a hang ends the run without a failed test's line.
if [ $rc -ne 0 ] && ! grep -q '^\[  FAILED  \]' gtest.out; then
    result FAIL bus_socketcan_test "exit status $rc after $ran tests"
fi

# quorvel-sim puts the sample device and an HV supply on vcan0; quorvel-dcf commissions the
# sample device from its DCF; candump -L records the bus all along.
candump -L vcan0 > candump.log 2> candump.err &
dump=$!
# candump listens once it shows a marker frame (left out of the comparisons below).
n=0
until grep -q ' vcan0 7EE#AA$' candump.log; do
    n=$((n + 1))
    if [ $n -gt 100 ]; then
        result FAIL candump "candump -L vcan0 showed no frame of cansend: $(cat candump.err)"
        break
    fi
    cansend vcan0 7EE#AA
    sleep 0.1
done
quorvel-sim --bus socketcan:vcan0 --sim sample:5,psu:125 --log sim.log 2> sim.err &
sim=$!
wait_for " vcan0 705#00" candump.log && wait_for " vcan0 77D#00" candump.log ||
    result FAIL quorvel-sim "no boot-up of nodes 5 and 125 on vcan0"
timeout 120 quorvel-dcf --bus socketcan:vcan0 --node 5 --dcf /usr/share/quorvel/examples/sample_device.dcf \
    --json dcf.json --log dcf.log > dcf.out 2> dcf.err
rc=$?
show dcf.out
show dcf.err
# The device's first heartbeat after the store's reset (pre-operational) ends the recording.
wait_for " vcan0 705#7F" candump.log || echo "  no heartbeat of node 5 after quorvel-dcf"
if [ $rc -eq 0 ]; then result PASS quorvel-dcf "node 5 commissioned over vcan0, exit status 0"
else result FAIL quorvel-dcf "exit status $rc"; fi
if grep -q '"verdict": "pass"' dcf.json && grep -q '"exit_code": 0' dcf.json; then
    result PASS quorvel-dcf-json "verdict pass, exit_code 0"
else
    result FAIL quorvel-dcf-json "$(grep -E '"(verdict|summary)"' dcf.json | tr -s ' \n' ' ')"
fi
kill -TERM $sim
wait $sim
rc=$?
show sim.err
if [ $rc -eq 0 ] && grep -q "SIGTERM: devices and bus closed" sim.err; then
    result PASS quorvel-sim "sample:5,psu:125 on vcan0, ended by SIGTERM with exit status 0"
else
    result FAIL quorvel-sim "exit status $rc"
fi
kill -TERM $dump
wait $dump

# The logs without their time stamps ("vcan0 605#40001000..."), candump's without the markers.
frames() { sed -n 's/^([0-9.]*) //p' "$1"; }
frames candump.log | grep -v '^vcan0 7EE#AA$' > candump.frames
frames dcf.log > dcf.frames
frames sim.log > sim.frames
echo "  frames: candump.log $(wc -l < candump.frames), dcf.log $(wc -l < dcf.frames), sim.log $(wc -l < sim.frames)"

# A program's log against candump's: the log is one unbroken stretch of candump's frames,
# the same frames in the same order, nothing left out, nothing added. One difference is
# allowed, and counted: a frame the program sent while a frame it had still to read was
# already on the bus crosses that frame in flight, so the program logs the two the other
# way round (say, a heartbeat of the device and quorvel-dcf's next request). Prints
# "N frames, B before them, A after them, C crossed"; exit status 1 and where the logs part
# otherwise.
#   compare LOG.frames PATTERN 0|1  (the frames the program sends: those that match the
#                                    pattern, 0, or those that do not, 1)
compare() {
    awk -v pattern="$2" -v others="$3" 'function sent(f) { return (f ~ pattern) != others }
    NR == FNR { d[++m] = $0; next } { c[++n] = $0 }
    END {
        if (m == 0) { print "the log is empty"; exit 1 }
        for (s = 1; s <= n && c[s] != d[1]; s++) ;
        if (s > n) { print "its first frame, " d[1] ", is not in candump.log"; exit 1 }
        i = 1; j = s; crossed = 0
        while (i <= m) {
            if (j <= n && d[i] == c[j]) { i++; j++; continue }
            if (i < m && j < n && d[i] == c[j + 1] && d[i + 1] == c[j] && sent(d[i]) && !sent(d[i + 1])) {
                crossed++; i += 2; j += 2; continue
            }
            printf "line %d of the log is %s, candump.log has %s there\n", i, d[i], (j <= n ? c[j] : "nothing")
            exit 1
        }
        printf "%d frames, %d before them, %d after them, %d crossed\n", m, s - 1, n - j + 1, crossed
    }' "$1" candump.frames
}
# quorvel-dcf sends the NMT commands and node 5's SDO requests; its log starts with the reset.
# Before its stretch candump has the devices' boot-ups, after it the device's heartbeat.
dcf_sends='^vcan0 (000|605)#'
got=$(compare dcf.frames "$dcf_sends" 0)
if [ $? -eq 0 ] && [ "$(head -n 1 dcf.frames)" = "vcan0 000#8105" ]; then
    result PASS dcf-log-vs-candump "$got"
else
    result FAIL dcf-log-vs-candump "$got; its first frame $(head -n 1 dcf.frames)"
fi
# quorvel-sim saw the whole recording after the markers, from its devices' boot-ups to its
# stop: nothing before and nothing after its stretch. It sends all but quorvel-dcf's frames.
got=$(compare sim.frames "$dcf_sends" 1)
if [ $? -eq 0 ] && echo "$got" | grep -q ' 0 before them, 0 after them,'; then
    result PASS sim-log-vs-candump "$got"
else
    result FAIL sim-log-vs-candump "$got"
fi

echo "QVTEST END $passed $failed"
sync
poweroff -f
