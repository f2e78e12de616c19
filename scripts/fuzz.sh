#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs each for
# its share of SECONDS (default 60), seeded with the example and corpus description files.
# fuzz_frames drives the plug-ins' frames handlers and needs a display: without one it
# runs under xvfb-run.
#   bash scripts/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
targets=(fuzz_dd_load_dcf fuzz_dd_load_eds fuzz_val_text fuzz_frames)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_TESTS=OFF -DQV_BENCH=OFF > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
share=$(( total / ${#targets[@]} ))
[ "$share" -lt 1 ] && share=1
for t in "${targets[@]}"; do
  seeds=build-fuzz/fuzz-corpus/$t
  mkdir -p "$seeds"
  run=()
  if [ "$t" = fuzz_frames ]; then
    # The toolkit's own caches are not leaks of ours (the test suite's suppressions).
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    [ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
  elif [ "$t" != fuzz_val_text ]; then
    cp -n examples/*.eds examples/*.dcf "$seeds"/ 2>/dev/null || true
    # The shared corpus beside the project's folder, wherever the clone is.
    corpus=${QV_CORPUS_DIR:-$(dirname "$PWD")/shared/corpus}
    [ -d "$corpus" ] && find "$corpus" -name '*.[ed][dc][sf]' -exec cp -n {} "$seeds"/ \; 2>/dev/null || true
  fi
  echo "== $t: ${share}s"
  log=build-fuzz/$t.log
  if ! "${run[@]}" "build-fuzz/fuzz/$t" -max_total_time="$share" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/ -print_final_stats=1 "$seeds" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $t failed; the input is saved under build-fuzz/ (crash-* or leak-*)"
    exit 1
  fi
  tail -n 6 "$log"
done
