#!/usr/bin/env bash
# Checks that every C++ source is formatted as .clang-format says, then runs clang-tidy with the
# checks in .clang-tidy over the sources in src/, from the compile_commands.json of BUILD_DIR
# (configured here, as scripts/build.sh does, when it has none). Any finding fails the run.
#
#   scripts/lint.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${1:-build}
scripts/deps.sh

mapfile -t sources < <(find src tests tools fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) |
    sort)
echo "== clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

if [[ ! -f $BUILD_DIR/compile_commands.json ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLOWIND_WERROR=ON \
        > /dev/null
fi
# The core, the CLI and the helper: the tests include files that moc writes during the build,
# and the widgets of src/app would add half a minute that CI's time budget does not have.
echo "== clang-tidy: src/ but src/app/"
start=$SECONDS
run-clang-tidy -quiet -p "$BUILD_DIR" -j "$(nproc)" \
    "$PWD/src/(common|io|hosts|edit|download|lists|fetch|system|session|cli|helper)/" \
    > "$BUILD_DIR/clang-tidy.log" 2>&1 ||
    status=$?
# run-clang-tidy prints each file's command and how many warnings the Qt and system headers
# gave (all suppressed); show the findings only, without colour codes.
if [[ ${status:-0} -ne 0 ]]; then
    sed 's/\x1b\[[0-9;]*m//g' "$BUILD_DIR/clang-tidy.log" |
        grep -v -E '^(clang-tidy-|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed)' >&2 ||
        true
    echo "FAIL: clang-tidy found problems (full output in $BUILD_DIR/clang-tidy.log)" >&2
    exit 1
fi
echo "clang-tidy: no findings in $((SECONDS - start)) s"
