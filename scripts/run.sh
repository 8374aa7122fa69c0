#!/usr/bin/env bash
# Builds Trellowind and starts the editor; arguments go to the editor (e.g. --hosts-file PATH).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build.sh
exec build/src/app/trellowind "$@"
