#!/bin/sh
# A start whose temporary directory (~/.tessel) another process holds alone,
# as a start taking it over would: the start says so in the window
# "Tessel: waiting" and shows no main window while the lock is held. Once
# the lock is free, the window goes and the main window comes; the run
# works in ~/.tessel (it holds the lock there, and made no directory of its
# own in the system's temporary directory), and tells nothing about its
# temporary files.
set -eu
tessel="$1"
window_shot="$2"
shots="$3"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/RequestsUnderX.sh"
keep_shots "$shots" waits
# The holder below waits on a fifo: it goes with the test.
trap '[ -z "${holder:-}" ] || kill "$holder" 2>/dev/null || true; kill "${program:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -m 700 "$HOME/.tessel"
lock="$HOME/.tessel/.tessel-run.lock"
(umask 077 && : >"$lock")
mkfifo "$work/release"
# Holds the lock alone, as a start that takes the directory over does,
# until the fifo is opened for writing.
(
    exec 9<>"$lock"
    flock -x 9
    : >"$work/held"
    read -r _ <"$work/release" || true
) &
holder=$!
wait_for '[ -e "$work/held" ]' "the shell to hold the lock"

requests="$work/requests"
mkdir -p "$requests"
TESSEL_TEST_REQUESTS="$requests" "$tessel" 2>"$work/tessel.err" &
program=$!
waiting="$(wait_window '^Tessel: waiting$')"
"$window_shot" "$waiting" "$shots/waits-waiting.png"
! xdotool search --onlyvisible --name '^Tessel$' >/dev/null 2>&1 \
    || fail "the main window is shown while the temporary directory is held"

: >"$work/release"
wait "$holder"
holder=
wait_gone "$waiting"
wait_window '^Tessel$' >/dev/null
# The window's drawing is on the screen: every window the start showed is
# mapped by now.
wait_for '[ -e "$requests/places" ]' "the main window's drawing"
request "told $work/told"
[ ! -s "$work/told" ] || fail "the start told about its temporary files: $(cat "$work/told")"
request "window $work/told.png Tessel: notices"
[ -e "$work/told.png.missing" ] || fail "the program shows a window \"Tessel: notices\""
! xdotool search --onlyvisible --name '^Tessel: (temporary files|waiting)$' >/dev/null 2>&1 \
    || fail "a window about the temporary files is on the screen: $(xdotool search --onlyvisible --name '^Tessel: ' getwindowname %@)"
"$window_shot" 0 "$shots/waits-started.png"
! flock -x -n "$lock" true || fail "the run holds no lock on $lock"
! ls -d "$TMPDIR"/tessel-* >/dev/null 2>&1 || fail "the run made a directory of its own: $(ls -d "$TMPDIR"/tessel-*)"

request close
wait_exit
echo "start waits in sight end-to-end: passed"
