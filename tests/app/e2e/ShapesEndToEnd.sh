#!/bin/sh
# Drawing shapes with the real pointer in the real program: a white picture,
# the shapes panel opened from the menu, a filled rectangle and an ellipse
# dragged on the view, then a closed polygon of four clicked points
# constructed and drawn into the picture. The document is saved with the
# polygon taken back out of the picture by undo; a fresh program loads it,
# shows the panel's settings again and draws the polygon it kept. Every
# picture on the screen is compared with one worked out by the picture tool
# from the shape rules and the points clicked.
# Screenshots of the panel are kept in the directory given as third
# argument, so that layout faults show.
set -eu
tessel="$1"
picture="$2"
shots="$3"
. "$(dirname "$0")/UnderX.sh"

line=00ff00  # the panel's first line colour
inner=0044ff # and its first inner colour; the line width is 1

"$picture" white 160 120 "$work/white.png"

panel_title="Draw Graphic"
# Manipulate, Rotate, Graphic.
panel_menu_keys="Down Down Down"
panel_probe="QUIconButton Rectangle"
. "$(dirname "$0")/PanelUnderX.sh"
keep_shots "$shots" shapes

# Constructs nothing new: "Complex", then "Draw into Image", then the
# rectangle tool, which ends the construction and hides its figures.
draw_figures_in() {
    click_control QUIconButton Complex
    chosen "Object Work"
    click_control QPushButton Draw_into_Image
    click_control QUIconButton Rectangle
    chosen Rectangle
}

open_and_show "$work/white.png" "$work/requests" start

open_panel
request "window $shots/shapes-opened.png Draw Graphic"
click_control QCheckBox Draw_Inner
wait_for 'request "settings $work/inner Draw Graphic" && grep -q " Draw_Inner 1$" "$work/inner"' \
    "the panel to paint insides" 'cat "$work/inner" >&2'

# A filled rectangle from corner to corner.
click_control QUIconButton Rectangle
chosen Rectangle
pointer move 20 20
pointer press 20 20
pointer move 40 30
pointer move 60 50
pointer release 60 50
"$picture" rectangle "$work/white.png" 20 20 60 50 1 $line $inner "$work/rectangle.png"
shows "$work/rectangle.png" rectangle

# An ellipse from its centre out to the corner of its box.
click_control QUIconButton Ellipse
chosen Ellipse
pointer move 110 40
pointer press 110 40
pointer move 125 50
pointer move 130 55
pointer release 130 55
"$picture" ellipse "$work/rectangle.png" 110 40 20 15 1 $line $inner "$work/ellipse.png"
shows "$work/ellipse.png" ellipse

# A polygon of four points, closed by a second click on the last one.
click_control QUIconButton Complex
chosen "Construct complex Figures"
pointer_click 30 70
pointer_click 70 70
pointer_click 70 100
pointer_click 30 100
pointer move 40 110
request "window $shots/shapes-main-entering.png $work/white.png"
pointer_click 30 100
request "window $shots/shapes-construction.png Draw Graphic"
request "window $shots/shapes-main-editing.png $work/white.png"
click_control QPushButton Draw_into_Image
click_control QUIconButton Rectangle
chosen Rectangle
"$picture" rectangle "$work/ellipse.png" 30 70 70 100 1 $line $inner "$work/polygon.png"
shows "$work/polygon.png" polygon

# The polygon out of the picture again; the panel keeps it as a figure.
click_place "button 0"
shows "$work/ellipse.png" undo
request "settings $work/before Draw Graphic"
request "window $shots/shapes-settings.png Draw Graphic"
save_and_close "$work/shapes.tessel"

# The document in a fresh program, loaded with File > Load Image: the
# picture, the panel's settings, and the polygon drawn in once more.
reopen "$work/shapes.tessel" "$work/requests2" "$work/white.png"
shows "$work/ellipse.png" reopened
open_panel
click_control QUIconButton Rectangle
chosen Rectangle
request "settings $work/after Draw Graphic"
diff "$work/before" "$work/after" >&2 || fail "the reopened document's shapes panel shows other settings"
draw_figures_in
request "window $shots/shapes-reopened.png Draw Graphic"
shows "$work/polygon.png" redrawn
request close
wait_exit
echo "shapes end-to-end: passed"
