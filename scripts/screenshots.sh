#!/usr/bin/env bash
# Saves the window's main states as PNG files under docs/screenshots/, drawn offscreen on a
# generated sample hosts file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build.sh > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/generate_hosts.py --lines 2000 --output "$work/hosts" > /dev/null 2>&1
shot() { QT_QPA_PLATFORM=offscreen build/tools/trellowind-screenshot "$@" 2> /dev/null; }
# The same pictures whatever this desktop's own scheme; the dark picture says dark itself.
export TRELLOWIND_COLOR_SCHEME=light
mkdir -p docs/screenshots
cp "$work/hosts" "$work/main"
shot "$work/main" "$work/data-main" docs/screenshots/main.png
cp "$work/hosts" "$work/read-only"
shot "$work/read-only" "$work/data-ro" docs/screenshots/read-only.png 0 read-only
# As root the toggle sets the immutable flag; take it off so the sample can be removed.
chattr -i "$work/read-only" 2> /dev/null || true
chmod u+w "$work/read-only"
# The first double click turns the default XP Silver into Standard, then Blue and Olive.
for cycles in 1 2 3; do
    cp "$work/hosts" "$work/theme"
    shot "$work/theme" "$work/data-theme-$cycles" "docs/screenshots/theme-$cycles.png" "$cycles"
done
# The Editing page (entry box, line commands) in XP Blue, and the Tools page with its search.
cp "$work/hosts" "$work/editing"
shot "$work/editing" "$work/data-editing" docs/screenshots/editing.png 2 - 1
cp "$work/hosts" "$work/tools"
shot "$work/tools" "$work/data-tools" docs/screenshots/tools.png 0 - 3
# The two text-editor modes: the hosts file in MemoPad, a small whitelist in Whitelist mode.
cp "$work/hosts" "$work/memopad"
shot "$work/memopad" "$work/data-memopad" docs/screenshots/memopad.png 0 memopad
cp "$work/hosts" "$work/whitelist"
mkdir -p "$work/data-whitelist"
printf 'ads.example\r\ntracker.example\r\n' > "$work/data-whitelist/whitelist.txt"
shot "$work/whitelist" "$work/data-whitelist" docs/screenshots/whitelist.png 0 whitelist
# A list download in progress: only the Download page, with "Cancel Download".
cp "$work/hosts" "$work/transfer"
shot "$work/transfer" "$work/data-transfer" docs/screenshots/transfer.png 0 transfer
# The Standard theme on a dark desktop, and the window at twice the scale.
cp "$work/hosts" "$work/dark"
TRELLOWIND_COLOR_SCHEME=dark shot "$work/dark" "$work/data-dark" docs/screenshots/dark.png 1
cp "$work/hosts" "$work/scale-2"
QT_SCALE_FACTOR=2 shot "$work/scale-2" "$work/data-scale-2" docs/screenshots/scale-2.png
echo "screenshots in docs/screenshots/"
