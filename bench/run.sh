#!/usr/bin/env bash
# Times trellowind-cli on generated blocklists of 1,000,000 and 2,000,000 lines against
# `LC_ALL=C sort -f -u`, which reads, case-folds and de-duplicates the same file and so is a
# fair floor for "load the whole list and do something with every line".
#
#   bench/run.sh [BUILD_DIR]      (default: build)
#
# It measures what a person waits for: whole processes, on a real disk, with every durable
# write's fsync. bench/README.md explains the columns and why the headline ratio is against
# sort with its default number of threads.
#
# Environment:
#   PAIRS          runs of each command, each paired with runs of sort (default 5; RUNS is
#                  read when PAIRS is unset); the table gives medians
#   LINES          the file sizes, in lines (default "1000000 2000000")
#   BENCH_WORKDIR  where the files are written (default: BUILD_DIR, normally on the disk)
#   BENCH_ALLOW_TMPFS=1  measure on tmpfs/ramfs anyway (the table says so loudly)
#   BENCH_CASES    what to time (default "hosts lists"): "hosts" the commands on the generated
#                  hosts files, "lists" the update from the cache of five subscribed lists,
#                  "filter" a filter keystroke and a delete of 100,000 filtered rows in the
#                  window, offscreen, on 2,000,000 lines (trellowind-filter-bench)
#
# Misses against the targets are reported, never fatal: the exit status is non-zero only when
# a command itself fails or the bench cannot run.
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
PAIRS=${PAIRS:-${RUNS:-5}}
read -r -a SIZES <<< "${LINES:-1000000 2000000}"
ALLOW_TMPFS=${BENCH_ALLOW_TMPFS:-0}
read -r -a CASES <<< "${BENCH_CASES:-hosts lists}"
has_case() {
    local c
    for c in "${CASES[@]}"; do
        [[ $c == "$1" ]] && return 0
    done
    return 1
}

# Targets, printed beside the figures: wall time as a multiple of sort -f -u's.
declare -A RATIO_TARGET=([save]=0.25 [show]=0.25 [sort]=0.4 [merge]=0.4
    [remove-blocking]=0.4 [whitelist-remove]=0.4)
# A save whose history already holds versions: keeping one costs it no more than an empty one.
RATIO_TARGET[save-kept]=0.25
# Peak RSS as a multiple of the file size, for every trellowind-cli command; the list
# updates against the size of the file they write.
RSS_TARGET=2
declare -A RSS_TARGET_OF=([update-new-block]=2.5 [update-current-block]=2.5)
# A merge's RSS is set against the file it writes, as the list updates' are: it holds the
# merged lines, which the hosts file alone does not.
declare -A SIZE_OF_WRITTEN=([merge]=1)
declare -A SIZE_OF=()
RATIO_TARGET[update-new-block]=0.5
RATIO_TARGET[update-current-block]=0.5
# Rows of the window, in seconds. memopad is the whole offscreen process from start to the
# saved picture; "window" is the time the tool itself reports from creating the window to a
# shown table. Neither has an RSS target: the window holds the table and the editor's text.
declare -A SECONDS_TARGET=([memopad]=2 [window]=0.5)
# The filter, timed inside the window by trellowind-filter-bench: the slowest keystroke of a
# typed text, and the delete of 100,000 of the rows it shows (one write of the hosts file).
SECONDS_TARGET[filter-keystroke]=0.1

if [[ $BUILD_DIR != /* && ! -d $BUILD_DIR && -d $REPO_DIR/$BUILD_DIR ]]; then
    BUILD_DIR=$REPO_DIR/$BUILD_DIR
fi
CLI=$BUILD_DIR/src/cli/trellowind-cli
SHOT=$BUILD_DIR/tools/trellowind-screenshot
FILTER_BENCH=$BUILD_DIR/tools/trellowind-filter-bench
if [[ ! -x $CLI ]]; then
    echo "error: $CLI not found; build the project first" >&2
    exit 2
fi
if ! [[ $PAIRS =~ ^[1-9][0-9]*$ ]]; then
    echo "error: PAIRS must be a positive number, not '$PAIRS'" >&2
    exit 2
fi

TIME_BIN=/usr/bin/time
if [[ ! -x $TIME_BIN ]]; then
    echo "note: $TIME_BIN is missing, peak RSS is not measured (Debian: apt-get install time)" >&2
    TIME_BIN=
fi

# Durable writes are counted in a separate, untimed run under strace, which slows a process
# down. Containers may forbid ptrace, so strace is tried before it is trusted.
SYNC_CALLS='fsync,fdatasync,sync_file_range,?sync_file_range2,syncfs,sync'
STRACE=()
if command -v strace > /dev/null; then
    for extra in --seccomp-bpf ''; do
        candidate=(strace -f -qq ${extra:+"$extra"} -y -e "trace=$SYNC_CALLS")
        if "${candidate[@]}" -o /dev/null true > /dev/null 2>&1; then
            STRACE=("${candidate[@]}")
            break
        fi
    done
    [[ ${#STRACE[@]} -gt 0 ]] || echo "note: strace cannot trace here, durable writes are not counted" >&2
else
    echo "note: strace is missing, durable writes are not counted (Debian: apt-get install strace)" >&2
fi

# The files go to a real disk: on tmpfs an fsync costs nothing and the figures flatter every
# command that writes.
WORK_ROOT=${BENCH_WORKDIR:-$BUILD_DIR}
mkdir -p "$WORK_ROOT"
WORK_ROOT=$(cd "$WORK_ROOT" && pwd -P)
# From the mount table: stat -f names ext4 "ext2/ext3".
read -r FS_SOURCE FS_TYPE < <(df --output=source,fstype "$WORK_ROOT" | awk 'NR == 2')
FS_WARNING=
case $FS_TYPE in
    tmpfs | ramfs)
        if [[ $ALLOW_TMPFS != 1 ]]; then
            echo "error: $WORK_ROOT is on $FS_TYPE, which keeps files in memory; an fsync there" >&2
            echo "costs nothing, so the figures would not be what a person waits for." >&2
            echo "Set BENCH_WORKDIR to a directory on a disk, or BENCH_ALLOW_TMPFS=1 to go on." >&2
            exit 2
        fi
        FS_WARNING="WARNING: measured on $FS_TYPE (in memory), not on a disk: fsync costs nothing here"
        ;;
    overlayfs)
        FS_WARNING="note: overlayfs; the disk under it decides what an fsync costs"
        ;;
esac
# A 2,000,000-line file is about 60 MB; the file, its copy, the new text being written, a
# backup and sort's output need a few hundred megabytes at most.
FREE_KB=$(df -Pk "$WORK_ROOT" | awk 'NR == 2 { print $4 }')
if ((FREE_KB < 1048576)); then
    echo "error: less than 1 GB free on $WORK_ROOT" >&2
    exit 2
fi

WORK=$(mktemp -d "$WORK_ROOT/trellowind-bench.XXXXXX")
# The loopback list server of the list update, when it runs.
SERVER_PID=
stop_server() {
    if [[ -n $SERVER_PID ]]; then
        kill "$SERVER_PID" 2> /dev/null || true
        wait "$SERVER_PID" 2> /dev/null || true
        SERVER_PID=
    fi
}
trap 'stop_server; rm -rf "$WORK"' EXIT

CORES=$(nproc)
# GNU sort's default: one thread per available core, at most 8.
SORT_THREADS=$((CORES < 8 ? CORES : 8))

SORT_NAME="sort -f -u"
SORT1_NAME="sort -f -u, 1 thread"
# The list update's floor: the lists' names are lowercase already, so no -f.
NAMES_SORT_NAME="sort -u"
NAMES_SORT1_NAME="sort -u, 1 thread"
# What run_sort passes to sort before the files.
SORT_FLAGS=(-f -u)
LIST_SORT_NAME="sort -f -u +list"
LIST_SORT1_NAME="sort +list, 1 thread"

# Per row, keyed "LABEL|NAME": space-separated samples, or one figure.
declare -A WALL=() CPU=() RATIO=() RATIO1=() RSS=() SYNCS=() FAILED_ROW=()
ROWS=()
FAILED=0
TIMEFORMAT='%3R %3U %3S'

# run_timed OUT COMMAND...: runs COMMAND with stdout to OUT and stderr to $WORK/stderr, and
# sets T_WALL and T_CPU (user + system, seconds) and T_RSS (peak RSS in KB, empty when it
# cannot be measured). Returns the command's exit status.
run_timed() {
    local out=$1 status=0 real user sys
    shift
    local -a wrap=()
    [[ -n $TIME_BIN ]] && wrap=("$TIME_BIN" -f %M -o "$WORK/rss")
    { time "${wrap[@]}" "$@" > "$out" 2> "$WORK/stderr" || status=$?; } 2> "$WORK/times"
    read -r real user sys < "$WORK/times"
    T_WALL=$real
    T_CPU=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
    T_RSS=
    # On failure time(1) writes "Command exited with non-zero status" first.
    [[ -n $TIME_BIN ]] && T_RSS=$(tail -n 1 "$WORK/rss")
    return "$status"
}

# record KEY: adds the last run_timed figures to row KEY. The highest RSS of the runs counts:
# memory is a limit, not an average.
record() {
    local key=$1
    WALL[$key]+=" $T_WALL"
    CPU[$key]+=" $T_CPU"
    if [[ -n $T_RSS ]] && { [[ -z ${RSS[$key]:-} ]] || ((T_RSS > RSS[$key])); }; then
        RSS[$key]=$T_RSS
    fi
}

add_row() {
    local key=$1 row
    for row in "${ROWS[@]}"; do
        [[ $row == "$key" ]] && return 0
    done
    ROWS+=("$key")
}

# run_sort KEY FILE... [-- SORT-OPTION...]: one timed sort -f -u. Its output goes to a file on
# the same disk, as `sort -f -u hosts > out` would, and is deleted right after, untimed, so its
# unsynced pages never reach the disk during a later run.
run_sort() {
    local key=$1
    shift
    rm -f "$WORK/sorted"
    if ! run_timed "$WORK/sorted" env LC_ALL=C sort "${SORT_FLAGS[@]}" "$@"; then
        echo "error: sort ${SORT_FLAGS[*]} $* failed:" >&2
        sed 's/^/    /' "$WORK/stderr" | head -n 20 >&2
        exit 1
    fi
    rm -f "$WORK/sorted"
    record "$key"
}

# count_syncs KEY PREPARE COMMAND...: runs COMMAND once more under strace, untimed, and stores
# "file syncs|directory syncs|sync_file_range calls" for row KEY. A directory is told from a
# file by what the path is after the run: a new file's temporary name is gone by then, its
# directory is not.
count_syncs() {
    local key=$1 prepare=$2 files=0 dirs=0 ranges=0 call path
    shift 2
    [[ ${#STRACE[@]} -gt 0 ]] || return 0
    $prepare
    "${STRACE[@]}" -o "$WORK/strace" -- "$@" > /dev/null 2>&1 || true
    while IFS=$'\t' read -r call path; do
        case $call in
            sync_file_range*) ranges=$((ranges + 1)) ;;
            fsync | fdatasync) if [[ -d $path ]]; then dirs=$((dirs + 1)); else files=$((files + 1)); fi ;;
            *) files=$((files + 1)) ;; # sync and syncfs flush everything
        esac
    done < <(sed -nE 's/^([0-9]+ +)?(fsync|fdatasync|sync_file_range2?|syncfs|sync)\(([0-9]+<([^>]*)>)?.*/\2\t\4/p' \
        "$WORK/strace")
    SYNCS[$key]="$files|$dirs|$ranges"
}

# pair_bench NAME BASELINE PREPARE COMMAND...: PAIRS runs of COMMAND, each beside one run of
# sort -f -u with its default threads and one with --parallel=1 (over the file, or over the
# file and the merge list when BASELINE is "list"; sort -u over the lists' names when it is
# "names"). The order flips from pair to pair, so
# neither side always runs first. PREPARE runs untimed before each run of COMMAND.
pair_bench() {
    local name=$1 base=$2 prepare=$3 key="$LABEL|$1" pair cmd_wall def_wall one_wall ms
    shift 3
    local -a files=("${HOSTS:-}")
    local def_key="$LABEL|$SORT_NAME" one_key="$LABEL|$SORT1_NAME"
    SORT_FLAGS=(-f -u)
    if [[ $base == list ]]; then
        files+=("$MERGE_LIST")
        def_key="$LABEL|$LIST_SORT_NAME"
        one_key="$LABEL|$LIST_SORT1_NAME"
    elif [[ $base == names ]]; then
        files=("$LIST_NAMES")
        def_key="$LABEL|$NAMES_SORT_NAME"
        one_key="$LABEL|$NAMES_SORT1_NAME"
        SORT_FLAGS=(-u)
    fi
    add_row "$def_key"
    add_row "$one_key"
    add_row "$key"
    echo "  $name" >&2
    for ((pair = 1; pair <= PAIRS; pair++)); do
        if ((pair % 2 == 0)); then
            run_sort "$def_key" "${files[@]}"
            def_wall=$T_WALL
            run_sort "$one_key" "${files[@]}" --parallel=1
            one_wall=$T_WALL
        fi
        $prepare
        if ! run_timed /dev/null "$@"; then
            echo "error: $name failed:" >&2
            sed 's/^/    /' "$WORK/stderr" | head -n 20 >&2
            FAILED_ROW[$key]=1
            FAILED=1
            return 0
        fi
        record "$key"
        cmd_wall=$T_WALL
        if [[ $name == memopad ]]; then
            # The tool's own figure for a shown table, from the same run.
            ms=$(sed -nE 's/.*window ready with .* in ([0-9]+) ms.*/\1/p' "$WORK/stderr" | head -n 1)
            if [[ -n $ms ]]; then
                add_row "$LABEL|window"
                WALL["$LABEL|window"]+=" $(awk -v ms="$ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
            fi
        fi
        if ((pair % 2 == 1)); then
            run_sort "$def_key" "${files[@]}"
            def_wall=$T_WALL
            run_sort "$one_key" "${files[@]}" --parallel=1
            one_wall=$T_WALL
        fi
        RATIO[$key]+=" $(awk -v a="$cmd_wall" -v b="$def_wall" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')"
        RATIO1[$key]+=" $(awk -v a="$cmd_wall" -v b="$one_wall" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')"
        # One thread against the default, from the same pair.
        RATIO[$one_key]+=" $(awk -v a="$one_wall" -v b="$def_wall" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')"
    done
    if [[ -n ${SIZE_OF_WRITTEN[$name]:-} ]]; then
        SIZE_OF[$key]=$(stat -c %s "$WORK/copy")
    fi
    count_syncs "$key" "$prepare" "$@"
    if [[ -z ${SYNCS[$def_key]:-} ]]; then
        count_syncs "$def_key" no_prepare env LC_ALL=C sort "${SORT_FLAGS[@]}" -o "$WORK/sorted" \
            "${files[@]}"
        count_syncs "$one_key" no_prepare env LC_ALL=C sort "${SORT_FLAGS[@]}" --parallel=1 \
            -o "$WORK/sorted" "${files[@]}"
        rm -f "$WORK/sorted"
    fi
}

# shellcheck disable=SC2317 # called through pair_bench PREPARE
no_prepare() { :; }

# Every run gets a pristine copy and an empty data directory, so a save never starts from its
# own output and nothing left by an earlier run (backups, settings) helps. The copy is synced,
# untimed: a person's hosts file sits on the disk, not in unwritten pages.
# shellcheck disable=SC2317 # called through pair_bench PREPARE
fresh_copy() {
    rm -rf "$WORK/copy" "$WORK/data"
    cp "$HOSTS" "$WORK/copy"
    sync "$WORK/copy"
    mkdir "$WORK/data"
}

# shellcheck disable=SC2317 # called through pair_bench PREPARE
fresh_copy_with_whitelist() {
    fresh_copy
    cp "$WHITELIST" "$WORK/data/whitelist.txt"
}

# As fresh_copy, with a history of five versions of the file (each with a line of its own) in
# the data directory, made once per size by saving them: a save then keeps a sixth and stores
# the fifth against it, as it does on a person's machine after a few saves.
# shellcheck disable=SC2317 # called through pair_bench PREPARE
fresh_copy_with_history() {
    local i
    if [[ ${KEPT_LABEL:-} != "$LABEL" ]]; then
        rm -rf "$WORK/kept"
        mkdir "$WORK/kept"
        for i in 1 2 3 4 5; do
            cp "$HOSTS" "$WORK/copy"
            echo "0.0.0.0 kept-$i.example" >> "$WORK/copy"
            "$CLI" --hosts-file "$WORK/copy" --data-dir "$WORK/kept" save > /dev/null
        done
        KEPT_LABEL=$LABEL
    fi
    fresh_copy
    cp -a "$WORK/kept/." "$WORK/data/"
    sync "$WORK/data/history/"*
}

# bench_cli NAME ARGS...: one trellowind-cli command on a fresh copy of the file.
bench_cli() {
    local name=$1
    shift
    pair_bench "$name" plain fresh_copy "$CLI" --hosts-file "$WORK/copy" --data-dir "$WORK/data" "$@"
}

# median SAMPLES...: prints the median, or nothing without samples.
median() {
    printf '%s\n' "$@" | sort -g | awk '
        NF { a[++n] = $1 }
        END {
            if (n == 0) exit
            if (n % 2) printf "%.4f\n", a[(n + 1) / 2]
            else printf "%.4f\n", (a[n / 2] + a[n / 2 + 1]) / 2
        }'
}

declare -A FILE_BYTES_OF=() FILE_DESC=()
MERGE_LIST=$WORK/merge-list
has_case hosts && python3 "$BENCH_DIR/generate_hosts.py" --merge-list --output "$MERGE_LIST" >&2

# The update from the cache of five subscribed lists: 400,000 names each, 200,000 of them in
# all five, served by a loopback server that answers 304 to a request that names its copy,
# into a hosts file of 200 lines of the person's own. Every run starts from the cache the
# first update filled, so every list answers 304. "update-new-block" starts from the file
# without a block; "update-current-block" from the file the update wrote, whose block is
# already what the lists hold. The floor is sort -u over the lists' 2,000,000 names, and the
# RSS is measured against the file the update writes.
LIST_NAMES=$WORK/lists/names

# shellcheck disable=SC2317 # called through pair_bench PREPARE
lists_fresh_file() {
    rm -f "$WORK/copy"
    cp "$WORK/lists/hosts" "$WORK/copy"
    sync "$WORK/copy"
}

# shellcheck disable=SC2317 # called through pair_bench PREPARE
lists_current_file() {
    rm -f "$WORK/copy"
    cp "$WORK/lists/updated" "$WORK/copy"
    sync "$WORK/copy"
}

bench_lists() {
    local dir=$WORK/lists data=$WORK/lists-data port i
    LABEL=lists
    if ! "$CLI" --help 2>&1 | grep -q '^  update '; then
        echo "note: $CLI has no update command; the list update is not timed" >&2
        return 0
    fi
    python3 "$BENCH_DIR/generate_lists.py" --output-dir "$dir" >&2
    python3 "$BENCH_DIR/list_server.py" --dir "$dir" --port-file "$dir/port" &
    SERVER_PID=$!
    for ((i = 0; i < 100; i++)); do
        [[ -s $dir/port ]] && break
        sleep 0.1
    done
    if [[ ! -s $dir/port ]]; then
        echo "error: the loopback list server did not start" >&2
        exit 1
    fi
    port=$(cat "$dir/port")
    mkdir -p "$data"
    export XDG_CACHE_HOME=$WORK/lists-cache
    for i in 1 2 3 4 5; do
        "$CLI" --hosts-file "$dir/hosts" --data-dir "$data" list-add "bench$i" \
            "http://127.0.0.1:$port/list$i.txt" > /dev/null
    done
    # The first update fills the cache; its result is the file with a current block.
    lists_fresh_file
    if ! "$CLI" --hosts-file "$WORK/copy" --data-dir "$data" update > "$WORK/stdout" 2>&1; then
        echo "error: the first list update failed:" >&2
        sed 's/^/    /' "$WORK/stdout" | head -n 20 >&2
        exit 1
    fi
    cp "$WORK/copy" "$dir/updated"
    FILE_BYTES_OF[$LABEL]=$(stat -c %s "$dir/updated")
    FILE_DESC[$LABEL]="5 lists of 400000 names (200000 in all five), $(wc -l < "$LIST_NAMES") names; \
hosts file of $(wc -l < "$dir/hosts") own lines; written file $(awk -v b="${FILE_BYTES_OF[$LABEL]}" \
        'BEGIN { printf "%.1f", b / 1048576 }') MB, $(wc -l < "$dir/updated") lines"
    echo "$LABEL: ${FILE_DESC[$LABEL]}" >&2
    pair_bench update-new-block names lists_fresh_file "$CLI" --hosts-file "$WORK/copy" \
        --data-dir "$data" update
    pair_bench update-current-block names lists_current_file "$CLI" --hosts-file "$WORK/copy" \
        --data-dir "$data" update
    # The runs above must have been answered from the cache: the last one says so.
    if [[ $("$CLI" --hosts-file "$dir/hosts" --data-dir "$data" lists | grep -c 'Not modified') != 5 ]]; then
        echo "error: not every list answered 304 in the timed updates:" >&2
        "$CLI" --hosts-file "$dir/hosts" --data-dir "$data" lists >&2
        FAILED=1
    fi
    stop_server
    unset XDG_CACHE_HOME
    rm -rf "$dir" "$data" "$WORK/lists-cache" "$WORK/copy"
}

# The filter on 2,000,000 lines: each run types FILTER_TEXT into the filter box of the window
# (offscreen) on a fresh copy, then deletes the first 100,000 rows it shows. The tool reports
# its own times; the durable writes are counted under strace as for every other row.
FILTER_TEXT=${FILTER_TEXT:-track}
bench_filter() {
    local run out ms key_ms del_ms
    LABEL=filter
    if [[ ! -x $FILTER_BENCH ]]; then
        echo "note: $FILTER_BENCH is missing; the filter is not timed" >&2
        return 0
    fi
    HOSTS=$WORK/hosts
    python3 "$BENCH_DIR/generate_hosts.py" --lines 2000000 --output "$HOSTS" >&2
    FILE_BYTES_OF[$LABEL]=$(stat -c %s "$HOSTS")
    FILE_DESC[$LABEL]="$(wc -l < "$HOSTS") lines; filter text \"$FILTER_TEXT\", typed a letter at a time"
    echo "$LABEL: ${FILE_DESC[$LABEL]}" >&2
    add_row "$LABEL|filter-keystroke"
    add_row "$LABEL|filtered-delete"
    echo "  filter" >&2
    for ((run = 1; run <= PAIRS; run++)); do
        fresh_copy
        out=$WORK/filter.out
        if ! QT_QPA_PLATFORM=offscreen "$FILTER_BENCH" "$WORK/copy" "$WORK/data" "$FILTER_TEXT" \
            100000 > "$out" 2> "$WORK/stderr"; then
            echo "error: the filter bench failed:" >&2
            sed 's/^/    /' "$out" "$WORK/stderr" | head -n 20 >&2
            FAILED_ROW["$LABEL|filter-keystroke"]=1
            FAILED_ROW["$LABEL|filtered-delete"]=1
            FAILED=1
            return 0
        fi
        key_ms=$(sed -nE 's/^filter slowest keystroke: ([0-9]+) ms$/\1/p' "$out")
        del_ms=$(sed -nE 's/^filtered delete: .* in ([0-9]+) ms.*/\1/p' "$out")
        WALL["$LABEL|filter-keystroke"]+=" $(awk -v ms="$key_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
        WALL["$LABEL|filtered-delete"]+=" $(awk -v ms="$del_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
        ((run == 1)) && sed 's/^/    /' "$out" >&2
    done
    # The syncs of one whole run: the delete's write is the only write of the hosts file.
    count_syncs "$LABEL|filtered-delete" fresh_copy env QT_QPA_PLATFORM=offscreen "$FILTER_BENCH" \
        "$WORK/copy" "$WORK/data" "$FILTER_TEXT" 100000
    rm -rf "$HOSTS" "$WORK/copy" "$WORK/data" "$out"
}

has_case hosts || SIZES=()

for LINES_WANTED in "${SIZES[@]}"; do
    LABEL=$(awk -v n="$LINES_WANTED" 'BEGIN {
        if (n >= 1e6 && n % 1e5 == 0) print sprintf("%gM", n / 1e6)
        else if (n % 1000 == 0) print sprintf("%gk", n / 1000)
        else print n }')
    HOSTS=$WORK/hosts
    python3 "$BENCH_DIR/generate_hosts.py" --lines "$LINES_WANTED" --output "$HOSTS" >&2
    FILE_BYTES=$(stat -c %s "$HOSTS")
    FILE_BYTES_OF[$LABEL]=$FILE_BYTES
    FILE_DESC[$LABEL]="$(wc -l < "$HOSTS") lines, $(awk -v b="$FILE_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }') MB"
    echo "$LABEL: ${FILE_DESC[$LABEL]}" >&2

    bench_cli save save
    pair_bench save-kept plain fresh_copy_with_history "$CLI" --hosts-file "$WORK/copy" \
        --data-dir "$WORK/data" save
    bench_cli show show
    bench_cli sort sort
    # A merge reads the list too: its floor is sort -f -u over both files.
    pair_bench merge list fresh_copy "$CLI" --hosts-file "$WORK/copy" --data-dir "$WORK/data" \
        merge "$MERGE_LIST"
    bench_cli remove-blocking remove-blocking
    # 10,000 hosts of the file on the whitelist, copied into each run's fresh data directory.
    WHITELIST=$WORK/whitelist
    awk '($1 == "0.0.0.0" || $1 == "127.0.0.1") && ++k % 90 == 0 && n++ < 10000 { print $2 }' \
        "$HOSTS" > "$WHITELIST"
    pair_bench whitelist-remove plain fresh_copy_with_whitelist "$CLI" --hosts-file "$WORK/copy" \
        --data-dir "$WORK/data" whitelist-remove
    # Loads the table, then searches all of it for a text that is not there.
    bench_cli search search NOT-IN-THE-LIST.example
    # The window opens the file, then MemoPad on it.
    if [[ -x $SHOT ]]; then
        pair_bench memopad plain fresh_copy env QT_QPA_PLATFORM=offscreen "$SHOT" "$WORK/copy" \
            "$WORK/data" "$WORK/shot.png" 0 memopad
    fi
    rm -rf "$HOSTS" "$WORK/copy" "$WORK/data" "$WORK/shot.png" "$WHITELIST"
done

if has_case lists; then
    bench_lists
fi
if has_case filter; then
    bench_filter
fi

echo "trellowind-cli: $CLI"
echo "disk: $WORK_ROOT on $FS_TYPE ($FS_SOURCE)"
[[ -n $FS_WARNING ]] && echo "$FS_WARNING"
echo "cores: $CORES; sort -f -u runs $SORT_THREADS thread(s) by default"
echo "medians of $PAIRS pairs; each run of a command alternates with sort -f -u and sort -f -u --parallel=1"
for label in "${!FILE_DESC[@]}"; do
    echo "file $label: ${FILE_DESC[$label]}"
done | sort -V
echo

printf '%-4s %-21s %7s %7s %5s %5s %5s %8s %8s %7s %7s  %s\n' \
    file command wall-s cpu-s sync dsync sfr rss-MB rss/file ratio ratio-1 targets
previous=
for key in "${ROWS[@]}"; do
    label=${key%%|*}
    name=${key#*|}
    [[ -n $previous && $label != "$previous" ]] && echo
    previous=$label
    if [[ -n ${FAILED_ROW[$key]:-} ]]; then
        printf '%-4s %-21s %7s\n' "$label" "$name" FAILED
        continue
    fi
    # shellcheck disable=SC2086 # the samples are space-separated on purpose
    {
        wall=$(median ${WALL[$key]:-})
        cpu=$(median ${CPU[$key]:-})
        ratio=$(median ${RATIO[$key]:-})
        ratio1=$(median ${RATIO1[$key]:-})
    }
    IFS='|' read -r syncs dsyncs ranges <<< "${SYNCS[$key]:-}"
    is_cli=0
    [[ $name != sort\ * && -z ${SECONDS_TARGET[$name]:-} ]] && is_cli=1
    awk -v label="$label" -v name="$name" -v wall="$wall" -v cpu="$cpu" -v syncs="$syncs" \
        -v dsyncs="$dsyncs" -v ranges="$ranges" -v rss="${RSS[$key]:-}" \
        -v size="${SIZE_OF[$key]:-${FILE_BYTES_OF[$label]}}" -v ratio="$ratio" -v ratio1="$ratio1" \
        -v rt="${RATIO_TARGET[$name]:-}" -v mt="${RSS_TARGET_OF[$name]:-$RSS_TARGET}" \
        -v st="${SECONDS_TARGET[$name]:-}" \
        -v cli="$is_cli" '
        function verdict(ok) { return ok ? "ok" : "MISSED" }
        function num(v, fmt) { return v == "" ? "-" : sprintf(fmt, v) }
        BEGIN {
            targets = ""
            if (rt != "")
                targets = sprintf("ratio <= %s %s", rt, ratio == "" ? "-" : verdict(ratio + 0 <= rt + 0))
            if (st != "")
                targets = sprintf("seconds <= %s %s", st, verdict(wall + 0 <= st + 0))
            if (cli && rss != "")
                targets = targets (targets == "" ? "" : ", ") \
                          sprintf("RSS <= %sx %s", mt, verdict(rss * 1024 <= mt * size))
            printf "%-4s %-21s %7s %7s %5s %5s %5s %8s %8s %7s %7s  %s\n", label, name,
                   num(wall, "%.3f"), num(cpu, "%.3f"), num(syncs, "%d"), num(dsyncs, "%d"),
                   num(ranges, "%d"), num(rss == "" ? "" : rss / 1024, "%.1f"),
                   num(rss == "" ? "" : rss * 1024 / size, "%.2fx"),
                   num(ratio, "%.2f"), num(ratio1, "%.2f"), targets
        }'
done

# How fast a load reads: show does little besides, so its file size over its median wall time
# (process start included) is the load's speed as a person sees it.
shown=
for key in "${ROWS[@]}"; do
    [[ ${key#*|} == show && -z ${FAILED_ROW[$key]:-} && -n ${WALL[$key]:-} ]] || continue
    label=${key%%|*}
    # shellcheck disable=SC2086 # the samples are space-separated on purpose
    wall=$(median ${WALL[$key]})
    [[ -z $shown ]] && echo
    shown=1
    awk -v label="$label" -v wall="$wall" -v size="${FILE_BYTES_OF[$label]}" 'BEGIN {
        printf "%-4s show: %.0f MB/s (file size over the median wall time)\n", label,
               (wall > 0 ? size / 1048576 / wall : 0) }'
done

exit "$FAILED"
