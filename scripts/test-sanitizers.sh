#!/usr/bin/env bash
# Builds Trellowind with AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan and
# runs the whole test suite there (the package test excepted: it would package that build).
# -O1 without debug information halves the time each file takes to compile here, which keeps
# CI within its time; the reports still name every function (rebuild with -g for file and
# line). Warnings are left to ./build, which treats them as errors: -O1 warns differently.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLOWIND_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DTRELLOWIND_WERROR=OFF > /dev/null
cmake --build build-asan
cd build-asan
# Leaks are reported too; the suppressions name the libraries outside this project.
# libxkbcommon-x11 reads past a string it strndup()s while Qt connects to Xvfb (the smoke
# test); that library is not ours to fix, so strndup is not intercepted.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_strndup=0
export LSAN_OPTIONS=suppressions=$PWD/../tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure --timeout 900 -j "$(nproc)" -E '^packaging$'
