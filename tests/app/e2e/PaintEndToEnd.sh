#!/bin/sh
# Painting with the real pointer in the real program: a white picture, the
# Paint panel opened from the menu, a brush stroke dragged across the view,
# undo and redo, a fill click, then the settings saved in a document and
# shown again by the panel of the reopened document. Every picture on the
# screen is compared with one worked out by the picture tool from the brush
# rule and the pointer events as the program received them.
# Screenshots of the panel are kept in the directory given as third
# argument, so that layout faults show.
set -eu
tessel="$1"
picture="$2"
shots="$3"
shot_prefix=paint
. "$(dirname "$0")/UnderX.sh"
mkdir -p "$shots"
rm -f "$shots"/paint-*.png

brush=335577 # the panel's first colour
size=5       # and its first brush size, round

"$picture" white 160 120 "$work/white.png"

shot_prefix=paint
panel_title=Paint
# Manipulate, Rotate, Graphic, Paint.
panel_menu_keys="Down Down Down Down"
panel_probe="QUIconButton Brush"
. "$(dirname "$0")/PanelUnderX.sh"

open_program "$work/white.png" "$work/requests"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/white.png" start

# Work > Paint, after Manipulate, Rotate and Graphic.
open_panel
request "window $shots/paint-opened.png Paint"
click_control QUIconButton Brush
chosen Brush
request "window $shots/paint-brush.png Paint"

# A closed square, its sides walked in steps of 8 and 6 pixels, then a
# diagonal across it in steps of 7 by 5, so that the gaps between events
# are filled along both axes.
pointer move 30 30
pointer press 30 30
x=30
while [ $x -lt 110 ]; do x=$((x + 8)); pointer move $x 30; done
y=30
while [ $y -lt 90 ]; do y=$((y + 6)); pointer move 110 $y; done
while [ $x -gt 30 ]; do x=$((x - 8)); pointer move $x 90; done
while [ $y -gt 30 ]; do y=$((y - 6)); pointer move 30 $y; done
while [ $x -lt 135 ]; do x=$((x + 7)); y=$((y + 5)); pointer move $x $y; done
pointer release $x $y
"$picture" stroke "$work/white.png" "$requests/events" $size $brush "$work/stroke.png"
shows "$work/stroke.png" stroke
request "window $shots/paint-main-window.png $work/white.png"

set -- $(place "button 0")
xdo mousemove "$1" "$2" click 1
shows "$work/white.png" undo
set -- $(place "button 1")
xdo mousemove "$1" "$2" click 1
shows "$work/stroke.png" redo

# The fill: the white part of the square above the diagonal.
click_control QUIconButton Fill
chosen Fill
request "window $shots/paint-fill.png Paint"
pointer move 95 45
pointer press 95 45
pointer release 95 45
"$picture" fill "$work/stroke.png" 95 45 $brush "$work/filled.png"
shows "$work/filled.png" fill

# Settings that differ from a new panel's, set with the pointer.
click_control QCheckBox Enable
click_control QRadioButton Color
wait_for 'request "settings $work/before Paint" && grep -q " Enable 1$" "$work/before" \
        && grep -q " Color 1$" "$work/before"' \
    "the panel to show the new settings" 'cat "$work/before" >&2'

request "window $shots/paint-settings.png Paint"
save_and_close "$work/painted.tessel"

# The document again, in a new program, loaded with File > Load Image:
# the view shows the filled picture and the panel the saved settings.
reopen "$work/painted.tessel" "$work/requests2" "$work/white.png"
shows "$work/filled.png" reopened
open_panel
request "settings $work/after Paint"
request "window $shots/paint-reopened.png Paint"
diff "$work/before" "$work/after" >&2 || fail "the reopened document's Paint panel shows other settings"
request close
wait_exit
echo "paint end-to-end: passed"
