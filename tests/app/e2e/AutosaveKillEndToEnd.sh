#!/bin/sh
# The program killed (SIGKILL) in the middle of autosaving a 4000 x 3000
# image, at a different point each round: while the entries are written,
# as packing begins, and with the packed document written whole but not yet
# named (both stopped there by the save hooks until the kill). The next
# start shows the notice; its "Show the Images" (a real key) shows the
# browser, which lists only whole documents; a real double click on the
# newest opens it with the image of the last finished autosave. Nothing the
# killed save left (a half-packed document, its staged entries) survives
# the next start.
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
    # Packing is stopped at the step in question until the kill.
    case $point in
        packing) pause="opened:$save" ;;
        half-written) pause="synced:$save" ;;
        *) pause= ;;
    esac
    TESSEL_TEST_AUTOSAVE_LOG="$log" TESSEL_TEST_SAVE_LOG="$log" TESSEL_TEST_SAVE_PAUSE="$pause" \
        TESSEL_TEST_AUTOSAVE_LOOP=$size "$tessel" 2>"$work/save$round.err" &
    program=$!
    wait_for "grep -qs '^finished $((save - 1)) ok ' '$log'" "autosave $((save - 1))"
    case $point in
        entries) wait_for "grep -q '^started $save ' '$log'" "autosave $save to start" ;;
        packing) wait_for "grep -q '^paused ' '$log'" "autosave $save to stop in its packing" ;;
        half-written) wait_for "grep -q '^paused ' '$log'" "autosave $save to be written, not yet named" ;;
    esac
    kill -KILL "$program"
    wait "$program" 2>/dev/null || true
    program=

    set -- $(last_finished "$log")
    saved="$1"
    newest="$2"
    echo "   killed after $(grep -c '^finished [0-9]* ok' "$log") finished autosaves; newest $newest"
    for doc in "$dir"/*.tessel; do
        name="$(basename "$doc")"
        grep -q "^finished [0-9]* ok .*/$name\$" "$log" || fail "$name is in $dir, but no autosave finished it"
    done
    [ "$(ls "$dir" | grep -c '\.tessel$')" -le 2 ] || fail "more than two autosaves kept: $(ls "$dir")"
    # The entries of a save being packed are staged beside the documents,
    # where the next start finds them.
    [ "$point" != packing ] || ls -a "$dir" | grep -q '^\.staging-' \
        || fail "no staging directory of the killed save in $dir: $(ls -a "$dir")"

    rlog="$work/recover$round.log"
    TESSEL_TEST_AUTOSAVE_LOG="$rlog" TESSEL_TEST_AUTOSAVE_PICK="$newest:$saved" "$tessel" 2>"$work/recover$round.err" &
    program=$!
    notice="$(wait_window '^Tessel:Automatic saved images found$')"
    focus "$notice"
    xdo key Return
    wait_window '^Autosave$' >/dev/null
    wait_gone "$notice"
    wait_for "grep -qs '^cell ' '$rlog'" "the browser to list the autosaves"
    for name in $(sed -n 's/^listed //p' "$rlog"); do
        grep -q "^finished [0-9]* ok .*/$name\$" "$log" || fail "the browser lists $name, which no autosave finished"
    done
    set -- $(grep '^cell ' "$rlog")
    [ "$3" != none ] || fail "the browser does not list $newest: $(cat "$rlog")"
    xdo mousemove "$3" "$4" click --repeat 2 --delay 60 1
    wait_for "grep -qs '^opened ' '$rlog'" "the autosave to open in a window"
    grep -q "^opened $newest matches $saved (4000 x 3000)\$" "$rlog" \
        || fail "the opened autosave is not the image of save $saved: $(grep '^opened ' "$rlog")"
    ! half_written "$dir" || fail "the half-written document of the killed program was left: $(ls -a "$dir")"
    ! ls -a "$dir" | grep -q '^\.staging-' || fail "the staging directory of the killed program was left: $(ls -a "$dir")"
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=
done
echo "autosave kill end-to-end: passed"
