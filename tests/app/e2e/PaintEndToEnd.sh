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
. "$(dirname "$0")/UnderX.sh"
mkdir -p "$shots"
rm -f "$shots"/paint-*.png

brush=335577 # the panel's first colour
size=5       # and its first brush size, round

"$picture" white 160 120 "$work/white.png"

requests=""
# Shots are taken until one shows the expected picture, up to a deadline:
# the screen follows the program's drawing some time later.
shows() { # expected picture, step
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/shot-$step.png" && "$picture" compare "$expected" "$work/shot-$step.png" 2>"$work/compare.txt"' \
        "the view to show the expected picture after $step (kept in $shots)" \
        'cat "$work/compare.txt" >&2
         cp "$work/shot-$step.png" "$shots/paint-$step-screen.png" 2>/dev/null || true
         cp "$expected" "$shots/paint-$step-expected.png" 2>/dev/null || true'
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
# Opens the Paint panel with the menu Work > Paint.
open_panel() {
    set -- $(place "menu Work")
    xdo mousemove "$1" "$2" click 1
    # Manipulate, Rotate, Graphic, Paint.
    xdo key Down Down Down Down Return
    # Without a window manager the panel may lie over the view: it goes
    # beside the main window.
    panel_window="$(wait_window '^Paint$')"
    panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
    panel_left=$((1024 - panel_width))
    xdo windowmove "$panel_window" $panel_left 0
    # The places are read once the program knows where the panel went.
    rm -f "$work/panel"
    wait_for 'request "places $work/panel Paint" \
            && [ "$(sed -n "s/^QUIconButton Brush \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null)" -gt $panel_left ] 2>/dev/null' \
        "the Paint panel to move beside the main window"
}
# Clicks a control of the Paint panel, found by its class and label.
click_control() { # class, label
    request "places $work/panel Paint"
    control="$1 $2"
    set -- $(sed -n "s/^$control //p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the Paint panel shows no $control"; }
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
         request "window $shots/paint-not-$operation.png Paint"'
}

open_program "$work/white.png" "$work/requests"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/white.png" start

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
request "save $work/painted.tessel"
[ "$(cat "$work/painted.tessel.result" 2>/dev/null)" = 0 ] || fail "the document was not saved"
request close
wait_exit

# The document again, in a new program, loaded with File > Load Image:
# the view shows the filled picture and the panel the saved settings.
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
xdo type --delay 20 "$work/painted.tessel"
xdo key Return
wait_gone "$dialog"
shows "$work/filled.png" reopened
open_panel
request "settings $work/after Paint"
request "window $shots/paint-reopened.png Paint"
diff "$work/before" "$work/after" >&2 || fail "the reopened document's Paint panel shows other settings"
request close
wait_exit
echo "paint end-to-end: passed"
