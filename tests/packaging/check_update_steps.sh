#!/usr/bin/env bash
# Runs the README's steps for the unattended update, as written, in a scratch directory that
# stands for the machine's root, then runs the update as trellowind-update.service would, with
# the person's lists offline: the block the person's own update wrote must come through whole.
#
#   check_update_steps.sh CLI SERVICE TIMER README MAN_PAGE
#
# CLI is the trellowind-cli to run; SERVICE and TIMER the unit files as installed; README the
# README.md whose steps are run; MAN_PAGE trellowind-cli.1, whose steps must be the same. Each step runs with `sudo ` taken off, every /var/ path under
# the scratch root and `systemctl` replaced by a stand-in that checks the unit it is given and,
# for `start`, runs the service's ExecStart with its Environment, as systemd would.
set -euo pipefail

CLI=$(realpath "$1")
SERVICE=$(realpath "$2")
TIMER=$(realpath "$3")
README=$(realpath "$4")
MAN_PAGE=$(realpath "$5")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trellowind-steps.XXXXXX")
SERVER_PID=
cleanup() {
    [[ -z $SERVER_PID ]] || kill "$SERVER_PID" 2> /dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v python3 > /dev/null || fail "python3 is missing (scripts/deps.sh installs it)"

ROOT=$WORK/root
HOSTS=$WORK/hosts # the machine's /etc/hosts
export HOME=$WORK/home
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_CONFIG_HOME
mkdir -p "$ROOT" "$HOME"

# 1. The service's paths: the data directory it names is its StateDirectory, and the cache
# directory its XDG_CACHE_HOME gives is its CacheDirectory.
unit_value() { sed -n "s/^$1=//p" "$SERVICE" | tail -n 1; }
exec_start=$(unit_value ExecStart)
read -r -a exec_words <<< "$exec_start"
data_dir=
for ((i = 0; i < ${#exec_words[@]}; ++i)); do
    [[ ${exec_words[i]} == --data-dir ]] && data_dir=${exec_words[i + 1]}
done
[[ ${exec_words[-1]} == update ]] || fail "the service does not run update: $exec_start"
[[ $data_dir == /var/lib/$(unit_value StateDirectory) ]] ||
    fail "--data-dir $data_dir is not the service's StateDirectory=$(unit_value StateDirectory)"
cache_home=$(unit_value Environment | sed -n 's/^XDG_CACHE_HOME=//p')
[[ $cache_home/trellowind == /var/cache/$(unit_value CacheDirectory) ]] ||
    fail "XDG_CACHE_HOME=$cache_home does not lead to CacheDirectory=$(unit_value CacheDirectory)"
grep -qx 'WantedBy=timers.target' "$TIMER" || fail "the timer is not wanted by timers.target"

# 2. The person's own lists, whitelist and update, served from this machine.
mkdir "$WORK/www"
printf '0.0.0.0 ads.example\n0.0.0.0 keep.example\n0.0.0.0 pixel.example\n' > "$WORK/www/ads.txt"
printf '||tracker.example^\n||metrics.example^\n' > "$WORK/www/trackers.txt"
python3 -u -m http.server --bind 127.0.0.1 --directory "$WORK/www" 0 \
    > "$WORK/server.log" 2>&1 &
SERVER_PID=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$WORK/server.log" | head -n 1)
    [[ -n $port ]] && break
    sleep 0.1
done
[[ -n $port ]] || fail "the list server did not start: $(cat "$WORK/server.log")"
printf '127.0.0.1 localhost\n127.0.0.1 myapp.test\n' > "$HOSTS"
own() { "$CLI" --hosts-file "$HOSTS" "$@" > /dev/null; }
own list-add Ads "http://127.0.0.1:$port/ads.txt"
own list-add Trackers "http://127.0.0.1:$port/trackers.txt"
mkdir -p "$HOME/.local/share/Trellowind"
printf '# my shop\nkeep.example \n' > "$HOME/.local/share/Trellowind/whitelist.txt"
own update || fail "the person's own update failed"
kill "$SERVER_PID"
wait "$SERVER_PID" 2> /dev/null || true
SERVER_PID=
# The names of the lists' block; none when there is no block.
block_names() { sed -n '/^# >>> Trellowind lists/,/^# <<< Trellowind lists end/p' "$HOSTS" |
    awk '!/^#/ { print $2 }' | sort; }
names_before=$(block_names)
[[ $names_before == $'ads.example\nmetrics.example\npixel.example\ntracker.example' ]] ||
    fail "the person's update wrote an unexpected block:"$'\n'"$(cat "$HOSTS")"

# 3. The README's steps, as written.
steps=$(awk '/^### Updating the lists automatically/ { on = 1; next }
             on && /^#/ { exit }
             on && /^    [^ ]/ { sub(/^    /, ""); print }' "$README")
[[ -n $steps ]] || fail "no steps under \"Updating the lists automatically\" in $README"
# The man page gives the same steps.
man_steps=$(awk '/^\.SH "?UNATTENDED UPDATE/ { on = 1; next }
                 on && /^\.SH/ { exit }
                 on && /^\.RS/ { block = 1; next }
                 on && /^\.RE/ { block = 0; next }
                 block { gsub(/\\-/, "-"); print }' "$MAN_PAGE")
squeeze() { tr -s ' '; }
[[ $(squeeze <<< "$man_steps") == $(squeeze <<< "$steps") ]] ||
    fail "the man page's steps differ from the README's:"$'\n'"$(
        diff <(squeeze <<< "$steps") <(squeeze <<< "$man_steps"))"

started=0
enabled=0
service_status=
systemctl() {
    local verb=$1
    shift
    [[ $verb == enable && ${1-} == --now ]] && shift
    local unit=${1-}
    case $unit in
    trellowind-update.service) [[ -f $SERVICE ]] || fail "no unit $unit" ;;
    trellowind-update.timer) [[ -f $TIMER ]] || fail "no unit $unit" ;;
    *) fail "the steps name a unit that is not installed: $unit" ;;
    esac
    case $verb in
    enable) [[ $unit == *.timer ]] && enabled=1 ;;
    start)
        if [[ $unit == *.service ]]; then
            started=1
            # What systemd runs: ExecStart with the unit's Environment, on the hosts file.
            local words=("${exec_words[@]:1}")
            words=("${words[@]//\/var\//$ROOT/var/}")
            service_status=0
            env XDG_CACHE_HOME="$ROOT$cache_home" "$CLI" --hosts-file "$HOSTS" "${words[@]}" \
                > "$WORK/service.out" 2> "$WORK/service.err" || service_status=$?
        fi
        ;;
    status | list-timers) ;;
    *) fail "unexpected systemctl $verb" ;;
    esac
}
while IFS= read -r step; do
    step=${step%%#*}                 # a comment ("# if you have one")
    step=${step#sudo }               # the scratch root is this user's
    step=${step//\/var\//$ROOT/var/} # the machine's directories, under the scratch root
    [[ -n ${step// /} ]] || continue
    eval "$step" || fail "the step failed: $step"
done <<< "$steps"

[[ $enabled == 1 ]] || fail "the steps do not turn the timer on"
[[ $started == 1 ]] ||
    fail "the steps do not start a run: the timer's first run may be days away"

# 4. Its first run, with the lists offline: it says they failed (exit 1, for the journal) and
# the block keeps their names from the copies the steps gave it, less the whitelist.
[[ $service_status == 1 ]] ||
    fail "the service's run exited $service_status, not 1: $(cat "$WORK/service.err")"
names_after=$(block_names)
[[ $names_after == "$names_before" ]] ||
    fail "the service's first run changed the block the person's update wrote:"$'\n'"$(
        diff <(echo "$names_before") <(echo "$names_after"))"$'\n'"$(cat "$WORK/service.out")"
echo "PASS: the README's steps give the service its lists, whitelist and copies, and run it"
