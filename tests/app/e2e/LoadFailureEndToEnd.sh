#!/bin/sh
# The real program in an X server, driven by real clicks and keys: a file
# that does not load is reported in a message on the screen, and no window
# opens that carries the file's name.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"

"$picture" make "$work/photo.png"
head -c 200 "$work/photo.png" > "$work/damaged.png"

no_window_named() { # file
    if timeout 20 xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
        fail "a window carries the name of $1, which did not load"
    fi
}

echo "== a file named on the command line that does not exist"
start_program "$tessel" "$work/missing.png" 2>"$work/stderr"
message="$(wait_window '^Tessel: Load Image$')"
window="$(wait_window '^Tessel$')"
no_window_named missing.png
grep -q "cannot load .*missing.png: the file does not exist" "$work/stderr" \
    || fail "no word on the standard error stream: $(cat "$work/stderr")"
focus "$message"
xdo key Return
wait_gone "$message"

echo "== New Image > Load File with a damaged file"
open_file_menu "$window"
xdo key Down Right Return
dialog="$(wait_window '^Tessel: Load a File$')"
focus "$dialog"
xdo type --delay 20 "$work/damaged.png"
xdo key Return
message="$(wait_window '^Tessel: Load Image$')"
no_window_named damaged.png
focus "$message"
xdo key Return
wait_gone "$message"

close_window "$window"
wait_exit
echo "load failure end-to-end: passed"
