#!/usr/bin/env bash
# Times trellowind-cli on a generated 1,000,000-line blocklist against `sort -f -u`,
# which reads, case-folds and de-duplicates the same file and so is a fair floor for
# "load the whole list and do something with every line".
#
#   bench/run.sh [BUILD_DIR]      (default: build)
#
# Environment: RUNS (default 3, the best run counts), LINES (default 1000000).
# Misses against the targets are reported, never fatal: the exit status is non-zero
# only when a command itself fails.
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
RUNS=${RUNS:-3}
LINES=${LINES:-1000000}

# Targets, printed beside the figures.
declare -A RATIO_TARGET=([save]=0.5 [sort]=0.5 [merge]=0.5 [remove-blocking]=0.5
    [whitelist-remove]=0.6)
# Peak RSS as a multiple of the file size: 2.5 for a load and save, 3 where the whole file is
# rewritten (sort, merge, remove-blocking).
declare -A RSS_TARGETS=([sort]=3 [merge]=3 [remove-blocking]=3)
RSS_TARGET=2.5
# Rows of the window (offscreen, whole process from start to the saved picture): a limit in
# seconds, and no RSS target, since the window holds the table and the editor's UTF-16 text.
declare -A SECONDS_TARGET=([memopad]=2)

if [[ $BUILD_DIR != /* && ! -d $BUILD_DIR && -d $REPO_DIR/$BUILD_DIR ]]; then
    BUILD_DIR=$REPO_DIR/$BUILD_DIR
fi
CLI=$BUILD_DIR/src/cli/trellowind-cli
SHOT=$BUILD_DIR/tools/trellowind-screenshot
if [[ ! -x $CLI ]]; then
    echo "error: $CLI not found; build the project first" >&2
    exit 2
fi

TIME_BIN=/usr/bin/time
if [[ ! -x $TIME_BIN ]]; then
    echo "note: $TIME_BIN is missing, peak RSS is not measured (Debian: apt-get install time)" >&2
    TIME_BIN=
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trellowind-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

HOSTS=$WORK/hosts
python3 "$BENCH_DIR/generate_hosts.py" --lines "$LINES" --output "$HOSTS"
MERGE_LIST=$WORK/merge-list
python3 "$BENCH_DIR/generate_hosts.py" --merge-list --output "$MERGE_LIST"
FILE_BYTES=$(stat -c %s "$HOSTS")
FILE_LINES=$(wc -l < "$HOSTS")

BASELINE_NAME="sort -f -u"
# A merge reads the list too: its floor is sort -f -u over both files.
MERGE_BASELINE_NAME="sort -f -u +list"
declare -A BASELINE_OF=([merge]=$MERGE_BASELINE_NAME)
declare -A BEST=()
FAILED=0
ROWS=()

# Runs "$@" with stdout discarded and sets ELAPSED (seconds) and RSS_KB
# (empty when it cannot be measured). Returns the command's exit status.
time_once() {
    local start end status=0
    start=$EPOCHREALTIME
    if [[ -n $TIME_BIN ]]; then
        "$TIME_BIN" -f %M -o "$WORK/rss" "$@" > /dev/null 2> "$WORK/stderr" || status=$?
    else
        "$@" > /dev/null 2> "$WORK/stderr" || status=$?
    fi
    end=$EPOCHREALTIME
    ELAPSED=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    RSS_KB=
    # On failure time(1) writes "Command exited with non-zero status" first.
    [[ -n $TIME_BIN ]] && RSS_KB=$(tail -n 1 "$WORK/rss")
    return "$status"
}

# bench NAME PREPARE COMMAND...: best of RUNS, PREPARE runs untimed before each run.
bench() {
    local name=$1 prepare=$2 best='' peak_rss='' run
    shift 2
    for ((run = 1; run <= RUNS; run++)); do
        $prepare
        if ! time_once "$@"; then
            echo "error: $name failed:" >&2
            sed 's/^/    /' "$WORK/stderr" | head -n 20 >&2
            ROWS+=("$name|FAILED||||")
            FAILED=1
            return 0
        fi
        if [[ -z $best ]] || awk -v a="$ELAPSED" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$ELAPSED
        fi
        # The highest peak of the runs: memory is a limit, not an average.
        if [[ -n $RSS_KB ]] && { [[ -z $peak_rss ]] || ((RSS_KB > peak_rss)); }; then
            peak_rss=$RSS_KB
        fi
    done
    BEST[$name]=$best
    ROWS+=("$name|$best|$peak_rss|${RATIO_TARGET[$name]:-}")
}

# shellcheck disable=SC2317 # called through bench PREPARE
no_prepare() { :; }

# Every run gets a pristine copy and an empty data directory, so a save never starts
# from its own output and nothing left by an earlier run (backups, settings) helps.
# shellcheck disable=SC2317 # called through bench PREPARE
fresh_copy() {
    rm -rf "$WORK/copy" "$WORK/data"
    cp "$HOSTS" "$WORK/copy"
    mkdir "$WORK/data"
}

# bench_cli NAME ARGS...: one trellowind-cli command on a fresh copy of the file.
bench_cli() {
    local name=$1
    shift
    bench "$name" fresh_copy "$CLI" --hosts-file "$WORK/copy" --data-dir "$WORK/data" "$@"
}

echo "file: $FILE_LINES lines, $FILE_BYTES bytes ($(awk -v b="$FILE_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }') MB), best of $RUNS runs"
echo

bench "$BASELINE_NAME" no_prepare env LC_ALL=C sort -f -u "$HOSTS"
bench "$MERGE_BASELINE_NAME" no_prepare env LC_ALL=C sort -f -u "$HOSTS" "$MERGE_LIST"
bench_cli save save
bench_cli show show
bench_cli sort sort
bench_cli merge merge "$MERGE_LIST"
bench_cli remove-blocking remove-blocking
# 10,000 hosts of the file on the whitelist, copied into each run's fresh data directory.
WHITELIST=$WORK/whitelist
awk '($1 == "0.0.0.0" || $1 == "127.0.0.1") && ++k % 90 == 0 && n++ < 10000 { print $2 }' \
    "$HOSTS" > "$WHITELIST"
fresh_copy_with_whitelist() {
    fresh_copy
    cp "$WHITELIST" "$WORK/data/whitelist.txt"
}
bench whitelist-remove fresh_copy_with_whitelist "$CLI" --hosts-file "$WORK/copy" \
    --data-dir "$WORK/data" whitelist-remove
# Loads the table, then searches all of it for a text that is not there.
bench_cli search search NOT-IN-THE-LIST.example
# The window opens the file, then MemoPad on it.
if [[ -x $SHOT ]]; then
    bench memopad fresh_copy env QT_QPA_PLATFORM=offscreen "$SHOT" "$WORK/copy" "$WORK/data" \
        "$WORK/shot.png" 0 memopad
fi

printf '%-17s %9s %8s %10s %8s   %s\n' command seconds ratio "RSS MB" "RSS/file" targets
for row in "${ROWS[@]}"; do
    IFS='|' read -r name secs rss ratio_target _ <<< "$row"
    if [[ $secs == FAILED ]]; then
        printf '%-17s %9s\n' "$name" FAILED
        continue
    fi
    base=${BEST[${BASELINE_OF[$name]:-$BASELINE_NAME}]:-}
    [[ $name == "$MERGE_BASELINE_NAME" ]] && base=${BEST[$MERGE_BASELINE_NAME]:-}
    awk -v name="$name" -v secs="$secs" -v base="$base" -v rss="$rss" \
        -v size="$FILE_BYTES" -v rt="$ratio_target" -v mt="${RSS_TARGETS[$name]:-$RSS_TARGET}" \
        -v st="${SECONDS_TARGET[$name]:-}" \
        -v cli="$([[ $name == sort\ -f\ -u* || -n ${SECONDS_TARGET[$name]:-} ]] && echo 0 || echo 1)" '
        function verdict(ok) { return ok ? "ok" : "MISSED" }
        BEGIN {
            ratio = base > 0 ? secs / base : ""
            rssmb = rss == "" ? "-" : sprintf("%.1f", rss / 1024)
            mult = rss == "" ? "-" : sprintf("%.2fx", rss * 1024 / size)
            targets = ""
            if (rt != "")
                targets = sprintf("ratio <= %s %s", rt, ratio == "" ? "-" : verdict(ratio <= rt))
            if (st != "")
                targets = sprintf("seconds <= %s %s", st, verdict(secs <= st))
            if (cli && rss != "")
                targets = targets (targets == "" ? "" : ", ") \
                          sprintf("RSS <= %sx %s", mt, verdict(rss * 1024 <= mt * size))
            ratio = ratio == "" ? "-" : sprintf("%.2f", ratio)
            printf "%-17s %9.3f %8s %10s %8s   %s\n", name, secs, ratio, rssmb, mult, targets
        }'
done

exit "$FAILED"
