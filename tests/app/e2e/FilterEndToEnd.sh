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

shot_prefix=filter
panel_title=Filter
# Manipulate, Rotate, Graphic, Paint, Filter.
panel_menu_keys="Down Down Down Down Down"
# At the left edge on both pages.
panel_probe="QUIconButton Regular"
. "$(dirname "$0")/PanelUnderX.sh"

open_program "$work/photo.png" "$work/requests"
set -- $(place view)
xdo mousemove "$1" "$2"
shows "$work/photo.png" start

open_panel
request "window $shots/filter-opened.png Filter"

click_control QPushButton Median
shows "$work/median.png" median

click_control QUIconButton Quillwork
listed QPushButton Engage
# The kernel page is wider: the panel goes back inside the screen, its
# probe near its left edge.
place_panel 200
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
