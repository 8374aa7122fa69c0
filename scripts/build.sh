#!/usr/bin/env bash
# Configures and builds Trellowind in ./build (warnings are errors), installing what is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLOWIND_WERROR=ON > /dev/null
cmake --build build
