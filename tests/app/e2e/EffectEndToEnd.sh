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

requests="$work/requests"
mkdir -p "$requests"
shot_prefix=effect
. "$(dirname "$0")/RequestsUnderX.sh"
# Clicks a control of the Effect panel, found by its class and label.
click_control() { # class, label
    request "places $work/panel Effect"
    control="$1 $2"
    set -- $(sed -n "s|^$control ||p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the Effect panel shows no $control"; }
    # The main window may have come over the panel.
    xdo windowraise "$panel_window"
    xdo mousemove "$1" "$2" click 1
}

TESSEL_TEST_REQUESTS="$requests" timeout 120 "$tessel" "$work/photo.png" &
program=$!
wait_for '[ -e "$requests/places" ]' "the window of photo.png"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/photo.png" start

# Work > Effects, the tenth entry.
set -- $(place "menu Work")
xdo mousemove "$1" "$2" click 1
xdo key Down Down Down Down Down Down Down Down Down Down Return
# Without a window manager the panel may lie over the view: it goes beside
# the main window.
panel_window="$(wait_window '^Effect$')"
panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
panel_left=$((1024 - panel_width))
xdo windowmove "$panel_window" $panel_left 0
rm -f "$work/panel"
wait_for 'request "places $work/panel Effect" \
        && [ "$(sed -n "s/^QUIconButton Comic \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null)" -gt $panel_left ] 2>/dev/null' \
    "the Effect panel to move beside the main window"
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
