#!/bin/bash
# Builds the fuzz targets with clang, ASan and UBSan in build-fuzz/ and runs
# each one for SECONDS (300 by default) at the same time, every target on its
# own core. Corpora grow in build-fuzz/corpus/<target>; a finding is written to
# build-fuzz/findings/<target>/ and named in the summary at the end.
#   fuzz/run.sh [SECONDS] [TARGET ...]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
build="$here/build-fuzz"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DPAKRO_FUZZ=ON -DPAKRO_BUILD_TESTS=OFF -DPAKRO_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" --target fuzz_targets >/dev/null || exit 1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for seeds in "$here"/fuzz/seeds/*/; do targets+=("$(basename "$seeds")"); done
fi
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/findings/$t"
    QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
        -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$here/fuzz/seeds/$t" \
        >"$build/findings/$t.log" 2>&1 &
done
wait
status=0
for t in "${targets[@]}"; do
    if ls "$build/findings/$t"/* >/dev/null 2>&1; then
        echo "$t: FINDING, see $build/findings/$t.log"
        status=1
    else
        echo "$t: clean ($(grep -o 'Done [0-9]* runs' "$build/findings/$t.log" | tail -1))"
    fi
done
exit $status
