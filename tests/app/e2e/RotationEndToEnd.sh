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
mkdir -p "$shots"
rm -f "$shots"/rotation-*.png

"$picture" make "$work/photo.png"

requests="$work/requests"
mkdir -p "$requests"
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
         cp "$work/shot-$step.png" "$shots/rotation-$step-screen.png" 2>/dev/null || true
         cp "$expected" "$shots/rotation-$step-expected.png" 2>/dev/null || true'
    cp "$work/shot-$step.png" "$shots/rotation-$step-screen.png"
    echo "$step: the view shows the expected picture"
}
place() { sed -n "s/^$1 //p" "$requests/places"; }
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
# Opens a panel from the menu Work, the given number of entries down, and
# puts it beside the main window (without a window manager it may lie over
# the view).
open_panel() { # entries down, title, a control's label to find it by
    set -- "$1" "$2" "$3" $(place "menu Work")
    xdo mousemove "$4" "$5" click 1
    downs=""
    i=0
    while [ $i -lt "$1" ]; do downs="$downs Down"; i=$((i + 1)); done
    xdo key $downs Return
    title="$2"
    label="$3"
    panel_window="$(wait_window "^$title\$")"
    panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
    panel_left=$((1024 - panel_width))
    xdo windowmove "$panel_window" $panel_left 0
    rm -f "$work/panel"
    wait_for 'request "places $work/panel $title" \
            && [ "$(sed -n "s/^[A-Za-z]* $label \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null | head -n 1)" -gt $panel_left ] 2>/dev/null' \
        "the $title panel to move beside the main window"
}
# Clicks a control of the panel last opened, found by its class and label.
click_control() { # class, label
    request "places $work/panel $title"
    control="$1 $2"
    set -- $(sed -n "s/^$control //p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the $title panel shows no $control"; }
    xdo windowraise "$panel_window"
    xdo mousemove "$1" "$2" click 1
}

TESSEL_TEST_REQUESTS="$requests" timeout 120 "$tessel" "$work/photo.png" &
program=$!
wait_for '[ -e "$requests/places" ]' "the window of the photo"
set -- $(place corner)
corner_x=$1
corner_y=$2
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/photo.png" start

# Work > Rotate; 30 typed into the angle field, then the free-angle button.
open_panel 2 Rotation Free_Angle
request "window $shots/rotation-panel.png Rotation"
click_control QLineEdit "Angle_in_degrees,_clockwise"
xdo key ctrl+a
xdo type --delay 20 "30"
click_control QUIconButton Free_Angle
"$reference" rotate "$work/photo.png" 30 "$work/turned.png"
shows "$work/turned.png" turned

# Work > Manipulate; "Rectangle", then one rectangle dragged from its lower
# right corner to its upper left one.
open_panel 1 "Image Size Manipulation" Rectangle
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
