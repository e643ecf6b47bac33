#!/bin/sh
# "Save As" over a document and a snapshot, each killed (SIGKILL) in the
# middle at points a seeded random picks among the steps a save passes
# (its directory made, its file made, each piece of the archive written,
# the file on the disk, the file under its passing name), and the first
# and last of them always. After each kill: beside the target only the old
# document, byte for byte as it was; after a restart, nothing of the save
# in the temporary directory. The points are the program's own (a hook
# stops the save there until the kill), so every round is repeatable.
set -eu
tessel="$1"
seed="${2:-26}"
. "$(dirname "$0")/UnderX.sh"

size=2000x1500
docs="$work/docs"
temp="$HOME/.tessel"
mkdir -p "$docs"

# Starts the program with the given variables; $program is its own id.
launch() { # name=value...
    env "$@" "$tessel" 2>>"$work/stderr" &
    program=$!
}

# What a wait that failed leaves to look at: the program's output and the
# windows on the screen (a message box in front of the window, say).
report() {
    echo "the program's output: $(cat "$work/stderr")"
    echo "windows: $(windows_shown)"
}

# Waits for a line of a save log; a program that ends before fails the test
# at once, with what it printed.
wait_log() { # pattern, log, what
    wait_for "grep -qs '$1' '$2' || ! kill -0 $program 2>/dev/null" "$3" report
    grep -qs "$1" "$2" || { wait "$program" || echo "the program ended with status $?"; report; fail "the program ended before $3"; }
}

# A restart that opens no document: its start removes what killed saves
# left in the temporary directory; it closes its window and ends.
restart() {
    start_program env TESSEL_TEST_CLOSE=1 "$tessel"
    wait_exit
}

# Everything in a directory, hidden names too.
listing() { # directory
    ls -A "$1" | sort | tr '\n' ' '
}

# The points a whole save passes: "k step" lines of a log.
points() { # log
    sed -n 's/^point \([0-9]*\) \(.*\)$/\1 \2/p' "$1"
}

# The rounds' points: the first and the last step, and a few picked by the
# seeded random in between; distinct, in increasing order.
pick() { # count of points, seed
    awk -v n="$1" -v seed="$2" 'BEGIN {
        srand(seed); p[1] = 1; p[n] = 1
        for (i = 0; i < 3 && n > 2; i++) p[2 + int(rand() * (n - 2))] = 1
        for (k = 1; k <= n; k++) if (k in p) print k
    }'
}

check_temp_clean() { # what
    ! ls -A "$temp" | grep -qE '^\.(staging|unpack|passing)-' \
        || fail "$1: a staging directory or record is left in $temp: $(listing "$temp")"
}

run_rounds() { # kind (saveas or snapshot), target directory, what the program runs
    kind="$1"
    dir="$2"
    what="$3"
    # The old state: a whole save, its points counted.
    log="$work/$kind-whole.log"
    launch TESSEL_TEST_SAVE_LOG="$log" TESSEL_TEST_SAVE_RUN="$what" TESSEL_TEST_SAVE_SIZE=$size TESSEL_TEST_SAVE_SEED=1
    wait_log '^saved ' "$log" "the first $kind"
    grep -q '^saved ok$' "$log" || fail "the first $kind failed: $(cat "$work/stderr")"
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=
    before="$(listing "$dir")"
    rm -rf "$work/old"
    cp -a "$dir" "$work/old"
    n=$(points "$log" | wc -l)
    echo "== $kind: $n points: $(points "$log" | tr '\n' ',')"
    [ "$n" -ge 4 ] || fail "the $kind passed only $n points"
    grep -q ' passing$' "$log" || [ "$kind" = snapshot ] \
        || fail "a save over an existing document never passed its passing name: $(cat "$log")"

    round=0
    for k in $(pick "$n" "$seed"); do
        round=$((round + 1))
        step="$(points "$log" | sed -n "s/^$k //p")"
        echo "   round $round: killed at point $k ($step)"
        rlog="$work/$kind-$round.log"
        launch TESSEL_TEST_SAVE_LOG="$rlog" TESSEL_TEST_SAVE_PAUSE=$k TESSEL_TEST_SAVE_RUN="$what" \
            TESSEL_TEST_SAVE_SIZE=$size TESSEL_TEST_SAVE_SEED=$((round + 1))
        wait_log "^paused $k\$" "$rlog" "the $kind to reach point $k ($step)"
        kill -KILL "$program"
        wait "$program" 2>/dev/null || true
        program=
        [ "$(listing "$dir")" = "$before" ] \
            || fail "killed at $step: $dir holds $(listing "$dir"), before the save: $before"
        for f in "$work/old"/*; do
            cmp -s "$f" "$dir/$(basename "$f")" || fail "killed at $step: $(basename "$f") is not as it was"
        done
        restart
        check_temp_clean "killed at $step"
        [ "$(listing "$dir")" = "$before" ] || fail "after the restart $dir holds $(listing "$dir")"
    done
    # The old document is still one the system tar lists and unpacks.
    for f in "$dir"/*.tessel; do
        tar -tzf "$f" >/dev/null || fail "tar cannot list $f"
    done
}

# A document to save over: each round's save replaces an existing one.
log="$work/first.log"
launch TESSEL_TEST_SAVE_LOG="$log" TESSEL_TEST_SAVE_RUN="saveas:$docs/picture.tessel" TESSEL_TEST_SAVE_SIZE=$size
wait_log '^saved ' "$log" "the first save"
kill "$program"
wait "$program" 2>/dev/null || true
program=
run_rounds saveas "$docs" "saveas:$docs/picture.tessel"
run_rounds snapshot "$temp/Snapshot" snapshot
echo "save kill end-to-end: passed"
