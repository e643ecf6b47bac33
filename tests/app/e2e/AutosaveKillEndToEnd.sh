#!/bin/sh
# The program killed (SIGKILL) in the middle of autosaving a 4000 x 3000
# image, at a different point each round: as its entries are to be
# written, as packing begins, and with the packed document written whole
# but not yet named (each stopped there by the save hooks until the kill,
# so that every round knows which saves finished). The next
# start shows the notice; its "Show the Images" (a real key) shows the
# browser, which lists only whole documents; a real double click on the
# newest opens it with the image of the last finished autosave. Nothing the
# killed save left (a half-packed document, its staged entries) survives
# the next start. Last, a run whose temporary directory cannot be used,
# killed after an autosave in the directory of its own it then works in:
# the next start in the same situation takes it over into its own and
# offers it; a start whose temporary directory can be used takes it from
# there.
set -eu
tessel="$1"
. "$(dirname "$0")/UnderX.sh"

size=4000x3000

# The last "finished <n> ok <path>" of a log: "<n> <file name>".
last_finished() { # log
    sed -n 's|^finished \([0-9]*\) ok .*/\([^/]*\)$|\1 \2|p' "$1" | tail -n 1
}

half_written() { # directory
    find "$1" -maxdepth 1 -name '.*' -type f -size +0 | grep -q .
}

# At the start running as $program: the notice, its "Show the Images" (a
# real key), the browser listing only what the killed run's log says it
# finished, and a real double click on the newest, which opens with the
# image of the save given.
open_offered() { # newest, save, log of the killed run, log of this run, size
    offered_name="$1"
    offered_save="$2"
    offered_log="$3"
    offered_rlog="$4"
    offered_size="$5"
    notice="$(wait_window '^Tessel:Automatic saved images found$')"
    focus "$notice"
    xdo key Return
    wait_window '^Autosave$' >/dev/null
    wait_gone "$notice"
    wait_for "grep -qs '^cell ' '$offered_rlog'" "the browser to list the autosaves"
    for name in $(sed -n 's/^listed //p' "$offered_rlog"); do
        grep -q "^finished [0-9]* ok .*/$name\$" "$offered_log" \
            || fail "the browser lists $name, which no autosave finished"
    done
    set -- $(grep '^cell ' "$offered_rlog")
    [ "$3" != none ] || fail "the browser does not list $offered_name: $(cat "$offered_rlog")"
    xdo mousemove "$3" "$4" click --repeat 2 --delay 60 1
    wait_for "grep -qs '^opened ' '$offered_rlog'" "the autosave to open in a window"
    grep -q "^opened $offered_name matches $offered_save ($offered_size)\$" "$offered_rlog" \
        || fail "the opened autosave is not the image of save $offered_save: $(grep '^opened ' "$offered_rlog")"
}

round=0
# What the round waits for before the kill; a round kills in autosave 2 or
# 3, so that in some the oldest was already dropped.
for point in entries:2 packing:3 half-written:2; do
    save="${point#*:}"
    point="${point%:*}"
    round=$((round + 1))
    echo "== round $round: killed while $point in autosave $save"
    export HOME="$work/home$round"
    mkdir -p "$HOME"
    dir="$HOME/.tessel/Autosave"
    log="$work/save$round.log"
    # The save is stopped at the step in question until the kill: for the
    # entries, once its staging directory is made (on the GUI thread, which
    # writes them next); for packing, once its file is made.
    case $point in
        entries) pause="staged:$save" ;;
        packing) pause="opened:$save" ;;
        half-written) pause="synced:$save" ;;
    esac
    TESSEL_TEST_AUTOSAVE_LOG="$log" TESSEL_TEST_SAVE_LOG="$log" TESSEL_TEST_SAVE_PAUSE="$pause" \
        TESSEL_TEST_AUTOSAVE_LOOP=$size "$tessel" 2>"$work/save$round.err" &
    program=$!
    wait_for "grep -qs '^finished $((save - 1)) ok ' '$log'" "autosave $((save - 1))"
    wait_for "grep -q '^paused ' '$log'" "autosave $save to stop while $point"
    kill -KILL "$program"
    wait "$program" 2>/dev/null || true
    program=

    set -- $(last_finished "$log")
    saved="$1"
    newest="$2"
    echo "   killed after $(grep -c '^finished [0-9]* ok' "$log") finished autosaves; newest $newest"
    # Stopped before it was named, the killed save is not finished, nor
    # is its document there.
    [ "$saved" = $((save - 1)) ] || fail "the last finished autosave is ${saved:-none}, not $((save - 1)): $(cat "$log")"
    started="$(sed -n "s/^started $save //p" "$log")"
    [ -n "$started" ] || fail "autosave $save did not start: $(cat "$log")"
    ! [ -e "$started" ] || fail "autosave $save was named before the kill: $started"
    for doc in "$dir"/*.tessel; do
        name="$(basename "$doc")"
        grep -q "^finished [0-9]* ok .*/$name\$" "$log" || fail "$name is in $dir, but no autosave finished it"
    done
    [ "$(ls "$dir" | grep -c '\.tessel$')" -le 2 ] || fail "more than two autosaves kept: $(ls "$dir")"
    # The entries of a save are staged beside the documents, where the next
    # start finds them.
    [ "$point" = half-written ] || ls -a "$dir" | grep -q '^\.staging-' \
        || fail "no staging directory of the killed save in $dir: $(ls -a "$dir")"

    rlog="$work/recover$round.log"
    TESSEL_TEST_AUTOSAVE_LOG="$rlog" TESSEL_TEST_AUTOSAVE_PICK="$newest:$saved" "$tessel" 2>"$work/recover$round.err" &
    program=$!
    open_offered "$newest" "$saved" "$log" "$rlog" "4000 x 3000"
    ! half_written "$dir" || fail "the half-written document of the killed program was left: $(ls -a "$dir")"
    ! ls -a "$dir" | grep -q '^\.staging-' || fail "the staging directory of the killed program was left: $(ls -a "$dir")"
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=
done

# The temporary directory the settings name is a file: the program works in
# a directory of its own in the system's, which holds the only copy of its
# autosave when it is killed.
echo "== round $((round + 1)): killed after autosave 1, its temporary directory unusable"
export HOME="$work/home-fallback"
mkdir -p "$HOME"
: >"$work/not-a-directory"
printf 'TempDirectory=%s\n' "$work/not-a-directory" >"$HOME/.Tessel.rc"
log="$work/save-fallback.log"
# One save only: the loop waits for this file before each.
: >"$work/step"
TESSEL_TEST_AUTOSAVE_LOG="$log" TESSEL_TEST_AUTOSAVE_STEP="$work/step" TESSEL_TEST_AUTOSAVE_LOOP=400x300 \
    "$tessel" 2>"$work/save-fallback.err" &
program=$!
wait_for "grep -qs '^finished 1 ok ' '$log'" "autosave 1"
kill -KILL "$program"
wait "$program" 2>/dev/null || true
program=
saved_path="$(sed -n 's/^finished 1 ok //p' "$log")"
newest="$(basename "$saved_path")"
run="$(dirname "$(dirname "$saved_path")")"
case "$run" in
    "$TMPDIR"/tessel-*) ;;
    *) fail "autosave 1 went to $saved_path, not into a directory of the run in $TMPDIR" ;;
esac
echo "   killed with $newest in $(basename "$run")"

# The next start, in the same situation, takes it over into a directory of
# its own, which lasts as long, and offers it.
rlog="$work/recover-fallback.log"
TESSEL_TEST_AUTOSAVE_LOG="$rlog" TESSEL_TEST_AUTOSAVE_PICK="$newest:1" "$tessel" 2>"$work/recover-fallback.err" &
program=$!
wait_window '^Tessel: notices$' >/dev/null
open_offered "$newest" 1 "$log" "$rlog" "400 x 300"
! [ -e "$run" ] || fail "the killed run's directory stays: $(find "$run" -name .KERNELS -prune -o -print)"
set -- "$TMPDIR"/tessel-*
[ $# -eq 1 ] && [ -f "$1/Autosave/$newest" ] || fail "the fallback start did not take the autosave over: $*"
run="$1"
kill "$program"
wait "$program" 2>/dev/null || true
program=

# A start whose temporary directory can be used (the usual one) takes it
# over from there.
: >"$HOME/.Tessel.rc"
TESSEL_TEST_AUTOSAVE_LOG="$work/usual.log" "$tessel" 2>"$work/usual.err" &
program=$!
# The main window comes once the start has cleaned up.
wait_window '^Tessel$' >/dev/null
[ -f "$HOME/.tessel/Autosave/$newest" ] || fail "the autosave was not taken over: $(ls -R "$HOME/.tessel")"
! [ -e "$run" ] || fail "the fallback run's directory stays: $(find "$run" -name .KERNELS -prune -o -print)"
kill "$program"
wait "$program" 2>/dev/null || true
program=
echo "autosave kill end-to-end: passed"
