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
mkdir -p "$shots"
rm -f "$shots"/effect-*.png

"$picture" make "$work/photo.png"
"$picture" blackwhite "$work/photo.png" "$work/blackwhite.png"

shot_prefix=effect
panel_title=Effect
# Manipulate, Rotate, Graphic, Paint, Filter, Correction, Red Eye
# Reduction, Motive, Blend, Effects.
panel_menu_keys="Down Down Down Down Down Down Down Down Down Down"
panel_probe="QUIconButton Comic"
. "$(dirname "$0")/PanelUnderX.sh"

open_program "$work/photo.png" "$work/requests"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/photo.png" start

open_panel
request "window $shots/effect-opened.png Effect"

click_control QUIconButton "Black/White_Color_Change"
wait_for 'request "places $work/panel Effect" && grep -q "^QPushButton Reduce_to_Black/White " "$work/panel"' \
    "the black/white options to show" 'cat "$work/panel" >&2'
request "window $shots/effect-blackwhite.png Effect"
click_control QPushButton "Reduce_to_Black/White"
shows "$work/blackwhite.png" blackwhite

set -- $(place "button 0")
xdo mousemove "$1" "$2" click 1
shows "$work/photo.png" undo
request close
wait_exit
echo "effect end-to-end: passed"
