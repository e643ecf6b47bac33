#!/bin/sh
# Runs a command in an X server of its own and ends the server after it.
# The server picks its display itself (-displayfd): it takes a number only
# where no other server listens, not even one that is still ending. A
# choice by lock files (xvfb-run -a) took the number of a server whose lock
# was gone while its socket still answered, and under load the program met
# that other test's server and was refused.
set -eu
xdir="$(mktemp -d)"
xpid=
trap 'if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi; rm -rf "$xdir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkfifo "$xdir/display"
# Tall enough for the tallest panel (the shapes panel's construction)
# without scrolling.
Xvfb -displayfd 3 -screen 0 1024x1100x24 -nolisten tcp 3>"$xdir/display" 2>"$xdir/log" &
xpid=$!
# The server writes its number once it takes connections; one that fails
# to start closes the pipe with nothing written.
display=
read -r display <"$xdir/display" || true
if [ -z "$display" ]; then
    echo "Xvfb failed to start: $(cat "$xdir/log")" >&2
    exit 1
fi
status=0
env -u XAUTHORITY DISPLAY=":$display" "$@" || status=$?
exit $status
