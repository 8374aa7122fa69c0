#!/usr/bin/env bash
# Builds Trellowind with clang, AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan
# and runs the whole test suite there (the package test excepted: it would package that build).
# The tree also builds the fuzz targets (TRELLOWIND_FUZZ), so `scripts/fuzz.sh N build-asan`
# runs them without compiling anything again.
# -O1 with line tables only keeps the build within CI's time; the reports still name every
# function, file and line. Warnings are left to ./build, which treats them as errors.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRELLOWIND_SANITIZE=ON -DTRELLOWIND_FUZZ=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DTRELLOWIND_WERROR=OFF > /dev/null
cmake --build build-asan
cd build-asan
# Leaks are reported too; the suppressions name the libraries outside this project.
# libxkbcommon-x11 reads past a string it strndup()s while Qt connects to Xvfb (the smoke
# test); that library is not ours to fix, so strndup is not intercepted.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_strndup=0
export LSAN_OPTIONS=suppressions=$PWD/../tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure --timeout 900 -j "$(nproc)" -E '^packaging$'
