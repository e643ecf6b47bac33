#!/bin/sh
# Filtering with the real pointer in the real program: the test photo, the
# Filter panel opened from the menu, "Median" clicked, then the kernel page
# chosen, a kernel opened and chosen in its tree and run with "Engage". The
# view is compared after each run with what the filter library makes of the
# same file, worked out by a small program of its own.
# Screenshots of the panel are kept in the directory given as fourth
# argument, so that layout faults show.
set -eu
tessel="$1"
picture="$2"
reference="$3"
shots="$4"
. "$(dirname "$0")/UnderX.sh"
mkdir -p "$shots"
rm -f "$shots"/filter-*.png

kernel="Edge/Kirsch/max"

"$picture" make "$work/photo.png"
"$reference" "$work/photo.png" "$work/median.png" median || fail "the reference median failed"
"$reference" "$work/photo.png" "$work/kernel.png" median "kernel:$kernel" || fail "the reference kernel run failed"

requests="$work/requests"
mkdir -p "$requests"
shot_prefix=filter
. "$(dirname "$0")/RequestsUnderX.sh"

TESSEL_TEST_REQUESTS="$requests" timeout 120 "$tessel" "$work/photo.png" &
program=$!
wait_for '[ -e "$requests/places" ]' "the window of photo.png"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/photo.png" start

# Work > Filter: Manipulate, Rotate, Graphic, Paint, Filter.
set -- $(place "menu Work")
xdo mousemove "$1" "$2" click 1
xdo key Down Down Down Down Down Return
# Without a window manager the panel may lie over the view: it goes beside
# the main window.
panel_window="$(wait_window '^Filter$')"
panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
panel_left=$((1024 - panel_width))
xdo windowmove "$panel_window" $panel_left 0
rm -f "$work/panel"
wait_for 'request "places $work/panel Filter" \
        && [ "$(sed -n "s/^QPushButton Median \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null)" -gt $panel_left ] 2>/dev/null' \
    "the Filter panel to move beside the main window"
request "window $shots/filter-opened.png Filter"

# Clicks a control or a tree row of the panel, found by its class and label.
click_control() { # class, label, [clicks]
    request "places $work/panel Filter"
    control="$1 $2"
    clicks="${3:-1}"
    set -- $(sed -n "s|^$control ||p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the Filter panel shows no $control"; }
    # The main window may have come over the panel.
    xdo windowraise "$panel_window"
    xdo mousemove "$1" "$2" click --repeat "$clicks" --delay 80 1
}
# Waits until the panel's places list the control.
listed() { # class, label
    control="$1 $2"
    wait_for 'request "places $work/panel Filter" && grep -q "^$control " "$work/panel"' \
        "the Filter panel to show $control" 'cat "$work/panel" >&2'
}

click_control QPushButton Median
shows "$work/median.png" median

click_control QUIconButton Quillwork
listed QPushButton Engage
# The kernel page is wider: the panel goes back inside the screen.
panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
panel_left=$((1024 - panel_width))
xdo windowmove "$panel_window" $panel_left 0
wait_for 'request "places $work/panel Filter" \
        && [ "$(sed -n "s/^QUIconButton Regular \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null)" -lt $((panel_left + 200)) ] 2>/dev/null' \
    "the Filter panel to move back inside the screen" 'cat "$work/panel" >&2'
# Each folder of the path opened with a double click, then the kernel chosen.
row="Filters"
rest="$kernel"
while [ "${rest#*/}" != "$rest" ]; do
    row="$row/${rest%%/*}"
    rest="${rest#*/}"
    listed QTreeWidgetItem "$row"
    click_control QTreeWidgetItem "$row" 2
done
row="$row/$rest"
listed QTreeWidgetItem "$row"
click_control QTreeWidgetItem "$row"
request "window $shots/filter-kernel-chosen.png Filter"
click_control QPushButton Engage
request "window $shots/filter-engaged.png Filter"
# The wider panel lies over a part of the view.
xdo windowraise "$(wait_window 'photo\.png$')"
shows "$work/kernel.png" kernel
request "window $shots/filter-main-window.png $work/photo.png"

request close
wait_exit
echo "filter end-to-end: passed"
