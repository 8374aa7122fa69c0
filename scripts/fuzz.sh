#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each for a bounded time
# from the seed corpus in fuzz/corpus/. Any crash, sanitizer report or broken invariant fails
# the run and leaves the input in BUILD_DIR/findings/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]     (default 60, ./build-fuzz)
#
# BUILD_DIR may be the tree scripts/test-sanitizers.sh configured (./build-asan, which builds
# the fuzz targets beside the tests): it is used as it is, so nothing is compiled twice.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
SECONDS_PER_TARGET=${1:-60}
BUILD_DIR=${2:-build-fuzz}
scripts/deps.sh
TARGETS=(hosts_file table_format ini_file zip_member http_date list_content)
if [[ ! -f $BUILD_DIR/CMakeCache.txt ]] || ! grep -q '^TRELLOWIND_FUZZ:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
    # -O1 with line tables compiles in about half the time of -O2 -g, and the reports still
    # name every function, file and line.
    CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DTRELLOWIND_FUZZ=ON -DBUILD_TESTING=OFF > /dev/null
fi
# Only the targets: the window and the tools have no parser of their own to fuzz.
cmake --build "$BUILD_DIR" --target "${TARGETS[@]/#/fuzz_}"
mkdir -p "$BUILD_DIR/findings"
status=0
for target in "${TARGETS[@]}"; do
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    work=$BUILD_DIR/corpus/$target
    rm -rf "$work"
    mkdir -p "$work"
    echo "== fuzz_$target for ${SECONDS_PER_TARGET}s"
    if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
        "$BUILD_DIR/fuzz/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 \
        -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$BUILD_DIR/findings/$target-" "$work" "fuzz/corpus/$target" \
        > "$BUILD_DIR/fuzz_$target.log" 2>&1; then
        echo "FAIL: fuzz_$target found a problem:" >&2
        tail -n 40 "$BUILD_DIR/fuzz_$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' \
            "$BUILD_DIR/fuzz_$target.log" | tr '\n' ' '
        echo
    fi
done
exit "$status"
