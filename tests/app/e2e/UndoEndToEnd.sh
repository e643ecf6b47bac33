#!/bin/sh
# The real program in an X server, driven by real key presses and clicks:
# opens a photo, turns it with the key "9", then undoes and redoes the turn
# with the toolbar buttons; a screenshot after each step shows the image.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/RequestsUnderX.sh"

"$picture" make "$work/photo.png"
"$picture" turn "$work/photo.png" "$work/turned.png"

open_and_show "$work/photo.png" "$work/requests" start
main_keys

xdo key 9
shows "$work/turned.png" edit

click_place "button 0"
shows "$work/photo.png" undo

click_place "button 1"
shows "$work/turned.png" redo

request close
wait_exit
echo "undo end-to-end: passed"
