#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in ./build-fuzz and runs each for
# a bounded time from the seed corpus in fuzz/corpus/. Any crash, sanitizer report or broken
# invariant fails the run and leaves the input in build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 60)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
SECONDS_PER_TARGET=${1:-60}
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRELLOWIND_FUZZ=ON > /dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/findings
status=0
for target in hosts_file table_format ini_file zip_member http_date; do
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    work=build-fuzz/corpus/$target
    rm -rf "$work"
    mkdir -p "$work"
    echo "== fuzz_$target for ${SECONDS_PER_TARGET}s"
    if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
        "build-fuzz/fuzz/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 \
        -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$target-" "$work" "fuzz/corpus/$target" \
        > "build-fuzz/fuzz_$target.log" 2>&1; then
        echo "FAIL: fuzz_$target found a problem:" >&2
        tail -n 40 "build-fuzz/fuzz_$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' \
            "build-fuzz/fuzz_$target.log" | tr '\n' ' '
        echo
    fi
done
exit "$status"
