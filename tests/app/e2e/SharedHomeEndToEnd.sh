#!/bin/sh
# One home shared by two machines whose locks do not reach each other (as
# over sshfs): machine "alpha" runs and autosaves; "beta" starts with every
# lock under the home seen free (the preloaded calls' "nolock"). Beta's
# start removes nothing of
# alpha's, its own work goes on, and once alpha is killed, a start on beta
# still offers none of alpha's autosaves but lists them as another
# machine's, and a real double click opens one there; the next start on
# alpha offers its autosave and a real double click opens it.
set -eu
tessel="$1"
calls="$2"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/OfferedUnderX.sh"

home="$(cd "$HOME" && pwd -P)"
# A start on beta over the shared home; $program is that run.
start_on_beta() { # log, standard error file, [autosave to pick]
    # A word of its own: alpha's loop takes away the one in $work/step.
    : >"$work/beta-step"
    LD_PRELOAD="$calls${LD_PRELOAD:+:$LD_PRELOAD}" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" TESSEL_FAILING_CALL=nolock \
        TESSEL_FAILING_IN="$home" TESSEL_TEST_MACHINE_ID=beta TESSEL_TEST_AUTOSAVE_LOG="$1" \
        TESSEL_TEST_AUTOSAVE_STEP="$work/beta-step" TESSEL_TEST_AUTOSAVE_LOOP=400x300 \
        TESSEL_TEST_AUTOSAVE_PICK="${3:-}" "$tessel" 2>"$2" &
    program=$!
}

no_notice() {
    ! xdotool search --onlyvisible --name '^Tessel:Automatic saved images found$' 2>/dev/null | grep -q .
}

requests=
export TESSEL_TEST_MACHINE_ID=alpha
start_one_autosave "$work/alpha.log" "$work/alpha.err"
alpha=$program
saved="$(first_autosave "$work/alpha.log")"
newest="$(basename "$saved")"
echo "alpha autosaved $newest"
unset TESSEL_TEST_MACHINE_ID

# Beta's start while alpha runs: its own first autosave tells that the
# start is over; alpha's autosave stays, unoffered.
start_on_beta "$work/beta.log" "$work/beta.err"
wait_for "grep -qs '^finished 1 ok ' '$work/beta.log'" "beta's autosave 1" "cat '$work/beta.err' '$work/beta.log' >&2"
no_notice || fail "beta tells of autosaves while alpha runs"
[ -f "$saved" ] || fail "beta's start removed alpha's live autosave $saved"
kill_program KILL
echo "beta started and was killed; alpha's autosave stays"

program=$alpha
kill_program KILL
echo "alpha killed"

# Beta again: it offers its own killed run's autosave, never alpha's,
# which it lists as another machine's and opens.
start_on_beta "$work/beta2.log" "$work/beta2.err" "$newest:1"
notice="$(wait_window '^Tessel:Automatic saved images found$')"
focus "$notice"
xdo key Return
wait_window '^Autosave$' >/dev/null
wait_for "grep -qs '^cell ' '$work/beta2.log'" "beta's browser to list the autosaves"
grep -q '^listed ' "$work/beta2.log" || fail "beta offers not even its own killed run's autosave"
! grep -q "^listed $newest\$" "$work/beta2.log" || fail "beta offers alpha's autosave $newest"
grep -q "^elsewhere $newest\$" "$work/beta2.log" || fail "beta does not list alpha's autosave $newest"
[ -f "$saved" ] || fail "beta's start removed alpha's autosave $saved"
set -- $(grep '^cell ' "$work/beta2.log")
[ "$3" != none ] || fail "beta's browser shows no cell of $newest"
xdo mousemove "$3" "$4" click --repeat 2 --delay 60 1
wait_for "grep -qs '^opened ' '$work/beta2.log'" "alpha's autosave to open on beta"
grep -q "^opened $newest matches 1 (400 x 300)\$" "$work/beta2.log" \
    || fail "alpha's autosave opened on beta is not its image: $(grep '^opened ' "$work/beta2.log")"
kill_program KILL
echo "beta offers only its own, and opens alpha's"

# Alpha's next start offers its autosave, and it opens whole.
TESSEL_TEST_MACHINE_ID=alpha TESSEL_TEST_AUTOSAVE_LOG="$work/alpha2.log" TESSEL_TEST_AUTOSAVE_PICK="$newest:1" \
    "$tessel" 2>"$work/alpha2.err" &
program=$!
open_offered "$newest" 1 "$work/alpha2.log" "400 x 300"
kill_program KILL
echo "shared home end-to-end: passed"
