#!/bin/sh
# Motives with the real pointer in the real program: the Motive panel opened
# from the menu, a rectangle cut out of the photo by dragging on the view,
# the motive dragged elsewhere and inserted half transparent; then the
# document saved, opened again in a new program, and the motive found at its
# new place. Every picture on the screen is compared with one worked out by
# the picture tool from the block moved and the mixing rule.
# Screenshots of the panel are kept in the directory given as third
# argument, so that layout faults show.
set -eu
tessel="$1"
picture="$2"
shots="$3"
. "$(dirname "$0")/UnderX.sh"
mkdir -p "$shots"
rm -f "$shots"/motive-*.png

"$picture" make "$work/photo.png"

shot_prefix=motive
panel_title=Motive
# Manipulate, Rotate, Graphic, Paint, Filter, Correction, Red Eye, Motive.
panel_menu_keys="Down Down Down Down Down Down Down Down"
panel_probe="QPushButton Rectangle"
. "$(dirname "$0")/PanelUnderX.sh"

# A drag on the view in steps of 5 pixels along both axes.
drag() { # from x, y, to x, y
    x=$1
    y=$2
    pointer move $x $y
    pointer press $x $y
    while [ $x -ne $3 ] || [ $y -ne $4 ]; do
        [ $x -lt $3 ] && x=$((x + 5 < $3 ? x + 5 : $3))
        [ $x -gt $3 ] && x=$((x - 5 > $3 ? x - 5 : $3))
        [ $y -lt $4 ] && y=$((y + 5 < $4 ? y + 5 : $4))
        [ $y -gt $4 ] && y=$((y - 5 > $4 ? y - 5 : $4))
        pointer move $x $y
    done
    pointer release $x $y
}

open_program "$work/photo.png" "$work/requests"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/photo.png" start

open_panel
request "window $shots/motive-opened.png Motive"

# The rectangle (40, 30) to (79, 59): 40 x 30 pixels across the red corner.
click_control QPushButton Rectangle
chosen "Cut Rectangle Motive"
drag 40 30 79 59
# The motive lies over its origin, drawn as it is: the view is unchanged.
shows "$work/photo.png" cut

# Dragged by its inside 30 to the right and 20 down; a click beside it
# takes the selection frame away so the picture can be compared.
drag 60 45 90 65
pointer move 10 85
pointer press 10 85
pointer release 10 85
"$picture" paste "$work/photo.png" "$work/photo.png" 40 30 40 30 30 20 0 "$work/moved.png"
shows "$work/moved.png" moved

# Selected again and inserted with transparency 50: the old colour keeps
# half. Closing the panel hides the motives, so the view shows the image.
pointer move 90 65
pointer press 90 65
pointer release 90 65
click_control QCheckBox Transparency
wait_for 'request "settings $work/settings Motive" && grep -q " Transparency 1$" "$work/settings"' \
    "the Transparency box to be checked" 'cat "$work/settings" >&2'
request "window $shots/motive-transparency.png Motive"
click_control QPushButton Selected 2
click_control QPushButton Close
"$picture" paste "$work/photo.png" "$work/photo.png" 40 30 40 30 30 20 50 "$work/inserted.png"
shows "$work/inserted.png" inserted

save_and_close "$work/motive.tessel"

# The document in a new program, loaded with File > Load Image: the view
# shows the inserted picture, and once the panel is open the motive again
# over it at its new place.
reopen "$work/motive.tessel" "$work/requests2" "$work/photo.png"
shows "$work/inserted.png" reopened
open_panel
"$picture" paste "$work/inserted.png" "$work/photo.png" 40 30 40 30 30 20 0 "$work/found.png"
shows "$work/found.png" found
request "window $shots/motive-reopened.png Motive"
request "window $shots/motive-main-window.png $work/motive.tessel"
request close
wait_exit
echo "motive end-to-end: passed"
