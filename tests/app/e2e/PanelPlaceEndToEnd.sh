#!/bin/sh
# A tool panel reopens exactly where it was left, start after start, under a
# real window manager (which frames the windows): the panel is dragged by
# its title bar in the first run, and each later run of the program shows it
# at that place again.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"

command -v openbox >/dev/null || { echo "openbox is not installed; tools/dev installs it"; exit 77; }
openbox >"$work/openbox.log" 2>&1 &
manager=$!
trap 'kill "${program:-}" "$manager" 2>/dev/null || true; rm -rf "$work"' EXIT
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' "the window manager to start" \
    'echo "openbox said: $(cat "$work/openbox.log")"; kill -0 "$manager" 2>/dev/null || echo "openbox has ended"'

"$picture" white 160 120 "$work/white.png"
panel_title=Paint
# Manipulate, Rotate, Graphic, Paint.
panel_menu_keys="Down Down Down Down"
requests=""
. "$(dirname "$0")/RequestsUnderX.sh"

# The screen position of a window's own area (inside the frame), "x y".
client_place() { # window
    xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left [XY]: *//p' | tr '\n' ' ' | sed 's/ $//'
}
# Where the window manager's frame of a window begins, "x y".
frame_place() { # window
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {ax=$4} /Absolute upper-left Y/ {ay=$4}
                             /Relative upper-left X/ {rx=$4} /Relative upper-left Y/ {ry=$4}
                             END {print ax - rx, ay - ry}'
}
# Starts the program and opens the panel from its menu.
open_panel_run() { # run
    open_program "$work/white.png" "$work/requests-$1"
    open_place_menu Work
    xdo key $panel_menu_keys Return
    panel_window="$(wait_window "^$panel_title\$")"
    # Framed: the window manager has taken it into its frame.
    wait_for '[ "$(frame_place "$panel_window")" != "$(client_place "$panel_window")" ]' \
        "the window manager to frame the $panel_title panel"
}

# Closes the panel with its "Close" button, as a user does before leaving.
close_panel() {
    request "places $work/panel $panel_title"
    set -- $(sed -n "s/^QPushButton Close //p" "$work/panel")
    [ $# -eq 2 ] || fail "the $panel_title panel shows no Close button"
    click_logged "$1" "$2" "QPushButton Close" 1
    wait_gone "$panel_window"
}

open_panel_run 1
set -- $(frame_place "$panel_window")
# Dragged by the middle of its title bar, 150 pixels left and 120 down.
grab_x=$(($1 + 60))
grab_y=$(($2 + 8))
xdo mousemove $grab_x $grab_y mousedown 1
for step in 1 2 3 4 5 6; do
    xdo mousemove $((grab_x - 25 * step)) $((grab_y + 20 * step))
done
xdo mouseup 1
left="$(client_place "$panel_window")"
echo "run 1: the panel was left at $left (its frame at $(frame_place "$panel_window"))"
close_panel
request close
wait_exit
grep -q '^PaintBox.Position=' "$HOME/.Tessel.rc" || fail "the panel's place was not kept in the settings"

for run in 2 3 4; do
    open_panel_run $run
    wait_for '[ "$(client_place "$panel_window")" = "$left" ]' "the $panel_title panel to open at $left in run $run" \
        'echo "it opened at $(client_place "$panel_window"); settings: $(grep Position "$HOME/.Tessel.rc")" >&2'
    echo "run $run: the panel opened at $left"
    close_panel
    request close
    wait_exit
done
