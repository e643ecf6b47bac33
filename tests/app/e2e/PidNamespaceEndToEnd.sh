#!/bin/sh
# Runs that each get a fresh PID namespace, and with it the same process
# number (1): the first, whose temporary directory cannot be used (the
# settings name a plain file), works in a directory of its own in the
# system's temporary directory, named with that number, autosaves there and
# is killed (SIGKILL). The next start, in a namespace of its own again and
# with its usual directory, must not take that directory for its own or for
# a live run's by the number in its name: it takes the autosave over and
# offers it, and a real double click opens it whole.
set -eu
tessel="$1"
if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    echo "skipped: this user cannot make a PID namespace (unshare --pid --fork --mount-proc)"
    exit 0
fi
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/OfferedUnderX.sh"

# Starts the program as process 1 of a fresh PID namespace; $program is
# unshare, which ends when the program does. The display and its
# authority come with the environment.
start_in_namespace() { # file for the standard error, program and arguments
    err="$1"
    shift
    unshare --pid --fork --mount-proc --kill-child "$@" 2>"$err" &
    program=$!
}

# The program ended by SIGKILL, and unshare with it once it is gone.
kill_in_namespace() {
    inside="$(ps -o pid= --ppid "$program" | tr -d ' ')"
    [ -n "$inside" ] || fail "no program in the namespace of unshare $program"
    kill -KILL "$inside"
    wait "$program" 2>/dev/null || true
    program=
}

# Waits for the log to show autosave 1, failing at once with what the
# program said should it end before (it may not reach the display).
wait_autosave() { # log
    wait_for "grep -qs '^finished 1 ok ' '$1' || ! kill -0 $program 2>/dev/null" "autosave 1"
    grep -qs '^finished 1 ok ' "$1" || fail "the program in the namespace ended before autosave 1: $(cat "$err")"
}

: >"$work/not-a-directory"
printf 'TempDirectory=%s\n' "$work/not-a-directory" >"$HOME/.Tessel.rc"
log="$work/save.log"
# One autosave only: the loop waits for this file before each.
: >"$work/step"
start_in_namespace "$work/save.err" env TESSEL_TEST_AUTOSAVE_LOG="$log" TESSEL_TEST_AUTOSAVE_STEP="$work/step" \
    TESSEL_TEST_AUTOSAVE_LOOP=400x300 "$tessel"
wait_autosave "$log"
saved="$(first_autosave "$log")"
newest="$(basename "$saved")"
run="$(dirname "$(dirname "$saved")")"
case "$run" in
    "$TMPDIR"/tessel-*-00000001-*) ;;
    *) fail "autosave 1 went to $saved, not into a directory in $TMPDIR of process 1" ;;
esac
kill_in_namespace
echo "killed with $newest in $(basename "$run")"

# The next start, with a temporary directory that can be used (work moves
# only into one that lasts).
: >"$HOME/.Tessel.rc"
rlog="$work/recover.log"
start_in_namespace "$work/recover.err" env TESSEL_TEST_AUTOSAVE_LOG="$rlog" TESSEL_TEST_AUTOSAVE_PICK="$newest:1" "$tessel"
open_offered "$newest" 1 "$rlog" "400 x 300"
[ -f "$HOME/.tessel/Autosave/$newest" ] || fail "the autosave was not taken over into ~/.tessel: $(ls -R "$HOME/.tessel")"
! [ -e "$run" ] || fail "the killed run's directory stays: $(ls -A "$run")"
kill_in_namespace
echo "PID namespace end-to-end: passed"
