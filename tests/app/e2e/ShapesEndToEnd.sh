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
mkdir -p "$shots"
rm -f "$shots"/shapes-*.png

line=00ff00  # the panel's first line colour
inner=0044ff # and its first inner colour; the line width is 1

"$picture" white 160 120 "$work/white.png"

requests=""
request() {
    printf '%s\n' "$1" > "$requests/request.part"
    mv "$requests/request.part" "$requests/request"
    wait_for '[ ! -e "$requests/request" ]' "$1"
}
# Shots are taken until one shows the expected picture, up to a deadline:
# the screen follows the program's drawing some time later.
shows() { # expected picture, step
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/shot-$step.png" && "$picture" compare "$expected" "$work/shot-$step.png" 2>"$work/compare.txt"' \
        "the view to show the expected picture after $step (kept in $shots)" \
        'cat "$work/compare.txt" >&2
         cp "$work/shot-$step.png" "$shots/shapes-$step-screen.png" 2>/dev/null || true
         cp "$expected" "$shots/shapes-$step-expected.png" 2>/dev/null || true'
    echo "$step: the view shows the expected picture"
}
place() { sed -n "s/^$1 //p" "$requests/places"; }
corner_x=0
corner_y=0
# Starts the program on a file and waits for its window and its places.
open_program() { # file, request directory
    requests="$2"
    mkdir -p "$requests"
    TESSEL_TEST_REQUESTS="$requests" timeout 120 "$tessel" "$1" &
    program=$!
    wait_for '[ -e "$requests/places" ]' "the window of $(basename "$1")"
    set -- $(place corner)
    corner_x=$1
    corner_y=$2
}
# The pointer to a point of the view, in image pixels at zoom 1; waits
# until the program has received the event.
last_event() { tail -n 1 "$requests/events" 2>/dev/null; }
pointer() { # press|move|release, x, y
    case "$1" in
        press) xdo mousedown 1 ;;
        release) xdo mouseup 1 ;;
        move) xdo mousemove $((corner_x + $2)) $((corner_y + $3)) ;;
    esac
    want="$1 $2 $3"
    wait_for '[ "$(last_event)" = "$want" ]' "the program to receive \"$want\""
}
# Opens the shapes panel with the menu Work > Graphic.
open_panel() {
    set -- $(place "menu Work")
    xdo mousemove "$1" "$2" click 1
    # Manipulate, Rotate, Graphic.
    xdo key Down Down Down Return
    # Without a window manager the panel may lie over the view: it goes
    # beside the main window.
    panel_window="$(wait_window '^Draw Graphic$')"
    panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
    panel_left=$((1024 - panel_width))
    xdo windowmove "$panel_window" $panel_left 0
    # The places are read once the program knows where the panel went.
    rm -f "$work/panel"
    wait_for 'request "places $work/panel Draw Graphic" \
            && [ "$(sed -n "s/^QUIconButton Rectangle \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null)" -gt $panel_left ] 2>/dev/null' \
        "the shapes panel to move beside the main window"
}
# Clicks a control of the shapes panel, found by its class and label.
click_control() { # class, label
    request "places $work/panel Draw Graphic"
    control="$1 $2"
    set -- $(sed -n "s/^$control //p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the shapes panel shows no $control"; }
    # The main window may have come over the panel.
    xdo windowraise "$panel_window"
    xdo mousemove "$1" "$2" click 1
}
# Waits until the status bar names the operation.
chosen() { # operation
    operation="$1"
    wait_for 'request "status $work/status" && [ "$(cat "$work/status")" = "$operation" ]' \
        "the status bar to name the operation $operation" \
        'echo "the status bar shows \"$(cat "$work/status")\"" >&2
         request "window $shots/shapes-not-$operation.png Draw Graphic"'
}

click() { # x, y
    # A pointer already there moves nowhere and reports nothing.
    case "$(last_event)" in
        *" $1 $2") ;;
        *) pointer move "$1" "$2" ;;
    esac
    pointer press "$1" "$2"
    pointer release "$1" "$2"
}
# Constructs nothing new: "Complex", then "Draw into Image", then the
# rectangle tool, which ends the construction and hides its figures.
draw_figures_in() {
    click_control QUIconButton Complex
    chosen "Object Work"
    click_control QPushButton Draw_into_Image
    click_control QUIconButton Rectangle
    chosen Rectangle
}

open_program "$work/white.png" "$work/requests"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/white.png" start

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
click 30 70
click 70 70
click 70 100
click 30 100
click 30 100
request "window $shots/shapes-construction.png Draw Graphic"
click_control QPushButton Draw_into_Image
click_control QUIconButton Rectangle
chosen Rectangle
"$picture" rectangle "$work/ellipse.png" 30 70 70 100 1 $line $inner "$work/polygon.png"
shows "$work/polygon.png" polygon

# The polygon out of the picture again; the panel keeps it as a figure.
set -- $(place "button 0")
xdo mousemove "$1" "$2" click 1
shows "$work/ellipse.png" undo
request "settings $work/before Draw Graphic"
request "window $shots/shapes-settings.png Draw Graphic"
request "save $work/shapes.tessel"
[ "$(cat "$work/shapes.tessel.result" 2>/dev/null)" = 0 ] || fail "the document was not saved"
request close
wait_exit

# The document in a fresh program, loaded with File > Load Image: the
# picture, the panel's settings, and the polygon drawn in once more.
open_program "$work/white.png" "$work/requests2"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/white.png" restart
set -- $(place "menu File")
xdo mousemove "$1" "$2" click 1
# New Image, Load Image.
xdo key Down Down Return
dialog="$(wait_window '^Tessel: Load a File$')"
focus "$dialog"
xdo type --delay 20 "$work/shapes.tessel"
xdo key Return
wait_gone "$dialog"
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
