# Shared by the end-to-end scripts whose start should offer the autosave of
# a killed run, sourced after UnderX.sh.

# Starts the program (its requests in $requests) to make one autosave of a
# 400 x 300 picture, logged in log, and waits for it; the program runs on
# as $program.
start_one_autosave() { # log, standard error file
    # The loop waits for this file before each save.
    : >"$work/step"
    TESSEL_TEST_REQUESTS="$requests" TESSEL_TEST_AUTOSAVE_LOG="$1" TESSEL_TEST_AUTOSAVE_STEP="$work/step" \
        TESSEL_TEST_AUTOSAVE_LOOP=400x300 "$tessel" 2>"$2" &
    program=$!
    wait_for "grep -qs '^finished 1 ok ' '$1'" "autosave 1"
}

# The killed run's autosave 1 as its log names it: where it went.
first_autosave() { # log
    sed -n 's/^finished 1 ok //p' "$1"
}

# At the start running as $program, made with TESSEL_TEST_AUTOSAVE_PICK=
# <name>:<save> and TESSEL_TEST_AUTOSAVE_LOG=<log>: the autosave notice, its
# "Show the Images" (a real key), the browser listing the named autosave,
# and a real double click on it, which opens a window with the image of
# that save.
open_offered() { # name, save, log, size ("W x H")
    offered_log="$3"
    notice="$(wait_window '^Tessel:Automatic saved images found$')"
    focus "$notice"
    xdo key Return
    wait_window '^Autosave$' >/dev/null
    wait_gone "$notice"
    wait_for "grep -qs '^cell ' '$offered_log'" "the browser to list the autosaves"
    set -- "$1" "$2" "$3" "$4" $(grep '^cell ' "$offered_log")
    [ "$7" != none ] || fail "the browser does not list $1: $(cat "$offered_log")"
    xdo mousemove "$7" "$8" click --repeat 2 --delay 60 1
    wait_for "grep -qs '^opened ' '$offered_log'" "the autosave to open in a window"
    grep -q "^opened $1 matches $2 ($4)\$" "$offered_log" \
        || fail "the opened autosave is not the image of save $2: $(grep '^opened ' "$offered_log")"
}

# Ends the program started as $program by a signal and waits until it is gone.
kill_program() { # signal
    kill "-$1" "$program"
    wait "$program" 2>/dev/null || true
    program=
}
