#!/bin/sh
# Zoom and grid in the real program with real keys and clicks: a pattern in
# which every pixel has a colour of its own is zoomed in twice (the ">" key,
# then the toolbar button) and out three times (the "<" key twice, then the
# toolbar button); after each step the view must show the pattern's pixels
# as blocks of the factor's size, or every second pixel. Then the Grid panel
# is opened from the View menu, a cell of 10 x 10 typed and applied and the
# grid made visible: its lines must lie on every tenth column and row, at
# zoom 1 and at zoom 2. Last the Zoom panel's "Entire Image" fits the
# pattern into the view, grid and all. Every expected picture is worked out by the picture
# tool from the pattern alone. Screenshots of the panel are kept in the
# directory given as third argument.
set -eu
tessel="$1"
picture="$2"
shots="$3"
. "$(dirname "$0")/UnderX.sh"
mkdir -p "$shots" "$work/requests"
rm -f "$shots"/zoomgrid-*.png

"$picture" pattern 60 40 "$work/pattern.png"
for f in 2 3 -2; do
    "$picture" zoom "$work/pattern.png" $f "$work/zoom$f.png"
done
grid=ccffcc # the grid panel's first colour
"$picture" grid "$work/pattern.png" 10 $grid "$work/grid.png"
# At zoom 2 the lines run along the top and left edges of the blocks of the
# grid's pixels: every twentieth window column and row.
"$picture" zoom "$work/pattern.png" 2 "$work/zoom2.png"
"$picture" grid "$work/zoom2.png" 20 $grid "$work/grid2.png"

requests="$work/requests"
# The screen follows the program's drawing some time later: shots are taken
# until one shows the expected picture, up to a deadline.
shows() { # expected picture, step
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/shot-$step.png" && "$picture" compare "$expected" "$work/shot-$step.png" 2>"$work/compare.txt"' \
        "the view to show $(basename "$expected") after $step (kept in $shots)" \
        'cat "$work/compare.txt" >&2
         cp "$work/shot-$step.png" "$shots/zoomgrid-$step-screen.png" 2>/dev/null || true
         cp "$expected" "$shots/zoomgrid-$step-expected.png" 2>/dev/null || true'
    echo "$step: the view shows $(basename "$expected")"
}
place() { sed -n "s/^$1 //p" "$requests/places"; }
click() { # x, y
    xdo mousemove "$1" "$2" click 1
}
# The main window takes the keyboard as a click would give it (no window manager).
main_keys() {
    timeout 60 xdotool search --sync --name "pattern.png" windowfocus --sync \
        || fail "the window did not take the keyboard within 60 s"
}

TESSEL_TEST_REQUESTS="$requests" timeout 120 "$tessel" "$work/pattern.png" &
program=$!
wait_for '[ -e "$requests/places" ]' "the window of pattern.png"
set -- $(place view)
xdo mousemove "$1" "$2"
main_keys
shows "$work/pattern.png" start

xdo key greater
shows "$work/zoom2.png" in-key
click $(place "button 3")
shows "$work/zoom3.png" in-button
main_keys
xdo key less
shows "$work/zoom2.png" out-key
xdo key less
shows "$work/pattern.png" out-key-again
click $(place "button 4")
shows "$work/zoom-2.png" out-button
request "shot $shots/zoomgrid-zoomed-out.png"
main_keys
xdo key greater
shows "$work/pattern.png" back-to-one

# View > Grid: Zoom, Mask, Color Selection, Grid.
click $(place "menu View")
xdo key Down Down Down Down Return
panel_window="$(wait_window '^Image Grid$')"
# Without a window manager the panel may lie over the view: it goes beside
# the main window.
panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
panel_left=$((1024 - panel_width))
xdo windowmove "$panel_window" $panel_left 0
rm -f "$work/panel"
wait_for 'request "places $work/panel Image Grid" \
        && [ "$(sed -n "s/^QPushButton Apply_Size \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null)" -gt $panel_left ] 2>/dev/null' \
    "the Grid panel to move beside the main window"
request "window $shots/zoomgrid-panel-opened.png Image Grid"
control() { # class, label: the control's place on the screen
    request "places $work/panel Image Grid"
    sed -n "s/^$1 $2 //p" "$work/panel" | head -n 1 | grep . || { cat "$work/panel" >&2; fail "the Grid panel shows no $1 $2"; }
}

# The width field has the keyboard when the panel opens; the fields follow
# in the order width, horizontal offset, height, vertical offset.
focus "$panel_window"
xdo key ctrl+a
xdo type --delay 20 10
xdo key Tab Tab ctrl+a
xdo type --delay 20 10
click $(control QPushButton Apply_Size)
click $(control QCheckBox Visible)
wait_for 'request "settings $work/settings Image Grid" && grep -q "check .* Visible 1$" "$work/settings"' \
    "the Visible box to be checked" 'cat "$work/settings" >&2'
request "window $shots/zoomgrid-panel-applied.png Image Grid"
shows "$work/grid.png" grid
request "shot $shots/zoomgrid-grid.png"

main_keys
xdo key greater
shows "$work/grid2.png" grid-zoom-2
request "shot $shots/zoomgrid-grid-zoom-2.png"

# View > Zoom, then "Entire Image": the largest factor at which the pattern
# fits the surface, whose size a shot of it gives (the PNG header's width
# and height, big-endian at bytes 16 and 20).
request "shot $work/surface.png"
png_int() { od -An -tu1 -j"$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }
surface_w=$(png_int "$work/surface.png" 16)
surface_h=$(png_int "$work/surface.png" 20)
fit=$((surface_w / 60))
[ $((surface_h / 40)) -lt $fit ] && fit=$((surface_h / 40))
[ $fit -gt 10 ] && fit=10
[ $fit -ge 2 ] || fail "the view of ${surface_w} x ${surface_h} is too small for this test"
echo "the view of ${surface_w} x ${surface_h} fits the pattern at factor $fit"
"$picture" zoom "$work/pattern.png" $fit "$work/fit.png"
"$picture" grid "$work/fit.png" $((fit * 10)) $grid "$work/fit-grid.png"
click $(place "menu View")
xdo key Down Return
zoom_window="$(wait_window '^Image Zooming$')"
zoom_height=$(xdotool getwindowgeometry --shell "$zoom_window" | sed -n 's/^HEIGHT=//p')
zoom_width=$(xdotool getwindowgeometry --shell "$zoom_window" | sed -n 's/^WIDTH=//p')
xdo windowmove "$zoom_window" $((1024 - zoom_width)) $((768 - zoom_height))
wait_for 'request "places $work/zoom Image Zooming" \
        && [ "$(sed -n "s/^QPushButton Entire_Image \([0-9]*\) .*/\1/p" "$work/zoom" 2>/dev/null)" -gt $((1024 - zoom_width)) ] 2>/dev/null' \
    "the Zoom panel to move beside the main window"
set -- $(sed -n "s/^QPushButton Entire_Image //p" "$work/zoom")
click "$1" "$2"
shows "$work/fit-grid.png" entire-image
request "window $shots/zoomgrid-zoom-panel.png Image Zooming"

request close
wait_exit
echo "zoom and grid end-to-end: passed"
