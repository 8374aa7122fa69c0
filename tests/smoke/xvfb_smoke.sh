#!/usr/bin/env bash
# Starts the real trellowind binary on a virtual X server, waits for its main window (title
# with "Trellowind" and "4.3"), closes it as a person would and expects a clean exit.
#
#   xvfb_smoke.sh PATH/TO/trellowind
set -euo pipefail

APP=$1
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb xwininfo python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL: $tool is missing (scripts/deps.sh installs xvfb and x11-utils)" >&2
        exit 1
    fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trellowind-smoke.XXXXXX")
XVFB_PID=
APP_PID=
cleanup() {
    [[ -n $APP_PID ]] && kill "$APP_PID" 2> /dev/null || true
    [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2> /dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The server picks a free display and writes its number to the descriptor it is given.
exec 3> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s $WORK/display ]] && break
    sleep 0.1
done
if [[ ! -s $WORK/display ]]; then
    echo "FAIL: Xvfb did not start" >&2
    cat "$WORK/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(head -n 1 "$WORK/display")

printf '127.0.0.1 localhost\n0.0.0.0 ads.example\n' > "$WORK/hosts"
mkdir "$WORK/data"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$WORK "$APP" --hosts-file "$WORK/hosts" \
    --data-dir "$WORK/data" > "$WORK/app.log" 2>&1 &
APP_PID=$!

window=
for _ in $(seq 300); do
    if ! kill -0 "$APP_PID" 2> /dev/null; then
        echo "FAIL: trellowind exited before its window appeared" >&2
        cat "$WORK/app.log" >&2
        exit 1
    fi
    window=$(xwininfo -root -tree 2> /dev/null |
        awk '/"[^"]*Trellowind[^"]*4\.3[^"]*"/ { print $1; exit }')
    [[ -n $window ]] && break
    sleep 0.1
done
if [[ -z $window ]]; then
    echo "FAIL: no window titled with Trellowind and 4.3 within 30 s" >&2
    xwininfo -root -tree >&2 || true
    exit 1
fi
title=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
echo "window $window: $title"
if [[ $title != "Trellowind 4.3 - Hosts File Editor" ]]; then
    echo "FAIL: unexpected window title" >&2
    exit 1
fi

python3 "$HERE/close_window.py" "$window"
for _ in $(seq 100); do
    kill -0 "$APP_PID" 2> /dev/null || break
    sleep 0.1
done
if kill -0 "$APP_PID" 2> /dev/null; then
    echo "FAIL: trellowind did not close within 10 s" >&2
    exit 1
fi
status=0
wait "$APP_PID" || status=$?
APP_PID=
if [[ $status -ne 0 ]]; then
    echo "FAIL: trellowind exited with status $status" >&2
    cat "$WORK/app.log" >&2
    exit 1
fi
# The file it was given is untouched by opening and closing.
if [[ $(cat "$WORK/hosts") != $'127.0.0.1 localhost\n0.0.0.0 ads.example' ]]; then
    echo "FAIL: the hosts file changed" >&2
    exit 1
fi
echo "PASS: the window opened and closed cleanly"
