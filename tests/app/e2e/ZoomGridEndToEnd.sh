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

panel_menu=View
panel_title="Image Grid"
# View > Grid: Zoom, Mask, Color Selection, Grid.
panel_menu_keys="Down Down Down Down"
panel_probe="QPushButton Apply_Size"
. "$(dirname "$0")/PanelUnderX.sh"
keep_shots "$shots" zoomgrid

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

open_and_show "$work/pattern.png" "$work/requests" start
main_keys

xdo key greater
shows "$work/zoom2.png" in-key
click_place "button 3"
shows "$work/zoom3.png" in-button
main_keys
xdo key less
shows "$work/zoom2.png" out-key
xdo key less
shows "$work/pattern.png" out-key-again
click_place "button 4"
shows "$work/zoom-2.png" out-button
request "shot $shots/zoomgrid-zoomed-out.png"
main_keys
xdo key greater
shows "$work/pattern.png" back-to-one

open_panel
request "window $shots/zoomgrid-panel-opened.png Image Grid"
# The width field has the keyboard when the panel opens; the fields follow
# in the order width, horizontal offset, height, vertical offset.
focus "$panel_window"
xdo key ctrl+a
xdo type --delay 20 10
xdo key Tab Tab ctrl+a
xdo type --delay 20 10
click_control QPushButton Apply_Size
click_control QCheckBox Visible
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
# View > Zoom; the Zoom panel goes below the Grid panel.
panel_title="Image Zooming"
panel_menu_keys=Down
panel_probe="QPushButton Entire_Image"
open_panel bottom
click_control QPushButton Entire_Image
shows "$work/fit-grid.png" entire-image
request "window $shots/zoomgrid-zoom-panel.png Image Zooming"

request close
wait_exit
echo "zoom and grid end-to-end: passed"
