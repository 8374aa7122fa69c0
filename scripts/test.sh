#!/usr/bin/env bash
# Builds Trellowind and runs every test, offscreen.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build.sh
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
