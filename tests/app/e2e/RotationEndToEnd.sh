#!/bin/sh
# Turning and cutting with the real pointer and keys in the real program: a
# photo, the rotation panel opened from the menu, 30 degrees typed and the
# free-angle button clicked; then the size panel's "Rectangle" and one
# rectangle dragged across the view. The screen is compared with what the
# image library itself makes of the same file, computed by the reference
# program, and the cut-out is saved and compared whole (size and pixels).
# Screenshots of the panels are kept in the directory given as fourth
# argument.
set -eu
tessel="$1"
picture="$2"
reference="$3"
shots="$4"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/PanelUnderX.sh"
keep_shots "$shots" rotation

"$picture" make "$work/photo.png"

open_and_show "$work/photo.png" "$work/requests" start

# Work > Rotate; 30 typed into the angle field, then the free-angle button.
panel_title=Rotation
panel_menu_keys="Down Down"
panel_probe="QUIconButton Free_Angle"
open_panel
request "window $shots/rotation-panel.png Rotation"
click_control QLineEdit "Angle_in_degrees,_clockwise"
xdo key ctrl+a
xdo type --delay 20 "30"
click_control QUIconButton Free_Angle
"$reference" rotate "$work/photo.png" 30 "$work/turned.png"
shows "$work/turned.png" turned

# Work > Manipulate; "Rectangle", then one rectangle dragged from its lower
# right corner to its upper left one.
panel_title="Image Size Manipulation"
panel_menu_keys="Down"
panel_probe="QPushButton Rectangle"
open_panel
request "window $shots/rotation-size-panel.png Image Size Manipulation"
click_control QPushButton Rectangle
pointer move 120 100
pointer press 120 100
pointer move 80 70
pointer move 30 25
pointer release 30 25
"$reference" cut "$work/turned.png" 30 25 120 100 "$work/cut.png"
shows "$work/cut.png" cut
request "save $work/saved.png"
[ "$(cat "$work/saved.png.result" 2>/dev/null)" = 0 ] || fail "the cut-out was not saved"
"$reference" same "$work/saved.png" "$work/cut.png" || fail "the saved cut-out is not the library's cut-out"
request close
wait_exit
echo "rotation end-to-end: passed"
