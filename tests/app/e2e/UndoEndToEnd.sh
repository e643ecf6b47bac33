#!/bin/sh
# The real program in an X server, driven by real key presses and clicks:
# opens a photo, turns it with the key "9", then undoes and redoes the turn
# with the toolbar buttons; a screenshot after each step shows the image.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"
mkdir -p "$work/requests"

"$picture" make "$work/photo.png"
"$picture" turn "$work/photo.png" "$work/turned.png"

# The program is ended after a deadline should it never close.
TESSEL_TEST_REQUESTS="$work/requests" timeout 120 "$tessel" "$work/photo.png" &
program=$!

request() {
    printf '%s\n' "$1" > "$work/requests/request.part"
    mv "$work/requests/request.part" "$work/requests/request"
    wait_for '[ ! -e "$work/requests/request" ]' "$1"
}
# The key or click reaches the program some time after xdotool returns:
# shots are taken until one shows the expected picture, up to a deadline.
shows() { # expected picture, step; gives up after 30 s
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/$step.png" && "$picture" compare "$expected" "$work/$step.png" 2>"$work/compare.txt"' \
        "the screen to show $(basename "$expected") after $step" 'cat "$work/compare.txt" >&2'
    echo "$step: shows $(basename "$expected")"
}
place() { sed -n "s/^$1 //p" "$work/requests/places"; }

wait_for '[ -e "$work/requests/places" ]' "the window"
set -- $(place view)
xdo mousemove "$1" "$2"
# No window manager: the window gets the keyboard as a click would give it.
timeout 60 xdotool search --sync --name "photo.png" windowfocus --sync \
    || fail "the window did not take the keyboard within 60 s"
shows "$work/photo.png" start

xdo key 9
shows "$work/turned.png" edit

set -- $(place "button 0")
xdo mousemove "$1" "$2" click 1
shows "$work/photo.png" undo

set -- $(place "button 1")
xdo mousemove "$1" "$2" click 1
shows "$work/turned.png" redo

request close
status=0
wait "$program" || status=$?
if [ $status -eq 124 ]; then
    echo "the program did not end after the close request"
    exit 1
fi
[ $status -eq 0 ]
echo "undo end-to-end: passed"
