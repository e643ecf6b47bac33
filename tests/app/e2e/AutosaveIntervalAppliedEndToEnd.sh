#!/bin/sh
# The autosave interval shortened in the settings dialog while a picture is
# open reaches its window at once. The dialog is driven with real clicks
# and keys: Options > Settings, the tab "Automatic Save", 1 typed in place
# of 5 into "Interval between Saving (minutes)", "Apply", "Close"; then a quarter
# turn with the key 9 in the window. The program's autosave clock runs
# ahead of the real one by what a file says: the test moves it on by a
# minute instead of waiting for one. The window's next autosave then holds
# the turned picture; at its old 5 minutes it would not save for minutes
# yet.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/RequestsUnderX.sh"
. "$(dirname "$0")/OfferedUnderX.sh"

export HOME="$work/home"
mkdir -p "$HOME"
printf 'AutosaveInterval=5\n' >"$HOME/.Tessel.rc"
"$picture" make "$work/photo.png"
"$picture" turn "$work/photo.png" "$work/turned.png"
log="$work/autosave.log"
: >"$log"
echo 0 >"$work/clock"
export TESSEL_TEST_AUTOSAVE_LOG="$log" TESSEL_TEST_AUTOSAVE_CLOCK="$work/clock"
open_and_show "$work/photo.png" "$work/requests" start

open_place_menu Options
xdo key Down Return
dialog="$(wait_window '^Settings$')"
click_setting QTabBar Automatic_Save
focus "$dialog"
click_setting QLineEdit "Interval_between_Saving_(minutes)"
xdo key ctrl+a
xdo type --delay 20 1
click_setting QPushButton Apply
wait_for "grep -qsx 'AutosaveInterval=1' '$HOME/.Tessel.rc'" "Apply to write the new interval into the settings" \
    'cat "$HOME/.Tessel.rc" >&2'

# The dialog closed, as the user leaves it; then a quarter turn clockwise,
# seen on the screen before the clock moves on.
click_setting QPushButton Close
wait_gone "$dialog"
main_keys
xdo key 9
shows "$work/turned.png" turned

# A minute passes: the window's next tick saves, the turn with it.
started=$(grep -c '^started ' "$log" || true)
echo 60 >"$work/clock"
wait_for '[ "$(grep -c "^started " "$log")" -gt "$started" ]' "the window to autosave within the minute" 'cat "$log" >&2'
saved="$(sed -n 's/^started [0-9]* //p' "$log" | sed -n "$((started + 1))p")"
wait_for "grep -qx 'finished [0-9]* ok $saved' '$log'" "the autosave $saved to be written" 'cat "$log" >&2'
# The picture in the document is the turned one: 90 x 120, no longer 120 x 90.
tar -xzOf "$saved" --wildcards '*ControlFile' >"$work/control" || fail "the autosave $saved is no document"
sed -n '/^MainImage=/,/Height=/p' "$work/control" | tr -d ' \t' >"$work/main-image"
grep -qx 'Width=90' "$work/main-image" && grep -qx 'Height=120' "$work/main-image" \
    || fail "the autosave $saved does not hold the turned picture: $(cat "$work/main-image")"
echo "   $(basename "$saved") holds the turned picture"
kill_program TERM
echo "autosave interval applied end-to-end: passed"
