#!/bin/sh
# An effect run with the real pointer in the real program: the test photo,
# the Effects panel opened from the menu, the black/white change chosen by
# its icon and run by its button, then undone. The screen is compared with
# the picture worked out by the picture tool from the black/white rule.
# Screenshots of the panel are kept in the directory given as third
# argument, so that layout faults show.
set -eu
tessel="$1"
picture="$2"
shots="$3"
. "$(dirname "$0")/UnderX.sh"

panel_title=Effect
# Work > Effects, the tenth entry.
panel_menu_keys="Down Down Down Down Down Down Down Down Down Down"
panel_probe="QUIconButton Comic"
. "$(dirname "$0")/PanelUnderX.sh"
keep_shots "$shots" effect

"$picture" make "$work/photo.png"
"$picture" blackwhite "$work/photo.png" "$work/blackwhite.png"

open_and_show "$work/photo.png" "$work/requests" start
open_panel
request "window $shots/effect-opened.png Effect"

click_control QUIconButton "Black/White_Color_Change"
listed QPushButton "Reduce_to_Black/White"
request "window $shots/effect-blackwhite.png Effect"
click_control QPushButton "Reduce_to_Black/White"
shows "$work/blackwhite.png" blackwhite

click_place "button 0"
shows "$work/photo.png" undo
request close
wait_exit
echo "effect end-to-end: passed"
