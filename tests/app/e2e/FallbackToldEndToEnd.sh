#!/bin/sh
# Where the temporary directory ~/.tessel is the user's own link:
# - to a folder others can write to (mode 0777, and 0770): the run works in
#   a fresh directory of its own in the system's temporary directory, which
#   it holds locked, puts nothing in the folder, and says so in the window
#   "Tessel: notices", whose text names that directory and warns
#   that it does not survive a restart; the directory goes with the run;
# - to a private folder (0700): the run works there and tells nothing; an
#   autosave it left when killed is offered by the next start, which tells
#   nothing either;
# - a folder the setting names that is missing (on a stick not plugged in,
#   its mount point left): the start does not make it, falls back, and its
#   one window says the folder is missing and that the work of ended runs
#   stays in ~/.tessel, from which nothing moves, and how to get the work
#   kept in the missing folder back.
set -eu
tessel="$1"
window_shot="$2"
shots="$3"
. "$(dirname "$0")/UnderX.sh"
# As /tmp, which the system empties: sticky and writable by all.
chmod 1777 "$TMPDIR"
. "$(dirname "$0")/RequestsUnderX.sh"
. "$(dirname "$0")/OfferedUnderX.sh"
keep_shots "$shots" fallback

# The program started last with its request directory $requests has its
# window's drawing on the screen, and with it every window the start showed.
started() {
    wait_for '[ -e "$requests/places" ]' "the main window's drawing"
}

no_told_window() {
    ! xdotool search --onlyvisible --name '^Tessel: notices$' >/dev/null 2>&1 \
        || fail "a window \"Tessel: notices\" is on the screen"
}

# Nothing told, in the program or on the screen.
told_nothing() {
    request "told $work/told"
    [ ! -s "$work/told" ] || fail "the start told about its temporary files: $(cat "$work/told")"
    no_told_window
}

for mode in 0777 0770; do
    echo "== ~/.tessel a link to a folder of mode $mode"
    export HOME="$work/home-$mode"
    mkdir -p "$HOME"
    open="$work/open-$mode"
    mkdir -m "$mode" "$open"
    ln -s "$open" "$HOME/.tessel"
    requests="$work/requests-$mode"
    mkdir -p "$requests"
    TESSEL_TEST_REQUESTS="$requests" "$tessel" 2>"$work/tessel-$mode.err" &
    program=$!
    told="$(wait_window '^Tessel: notices$')"
    started
    # Without a window manager the main window lies over it; the request
    # is a round trip, after which the program has drawn it raised.
    xdo windowraise "$told"
    request "told $work/told"
    "$window_shot" "$told" "$shots/fallback-told-$mode.png"
    set -- "$TMPDIR"/tessel-*
    [ $# -eq 1 ] && [ -d "$1" ] || fail "not one directory of the run's own in $TMPDIR: $*"
    own="$1"
    grep -qF "$own" "$work/told" || fail "the told text does not name $own: $(cat "$work/told")"
    grep -qF "does not survive a restart of the machine" "$work/told" \
        || fail "the told text does not warn of a restart: $(cat "$work/told")"
    ! flock -x -n "$own/.tessel-run.lock" true || fail "the run holds no lock on $own"
    [ -z "$(ls -A "$open")" ] || fail "the run put files into the folder others can write to: $(ls -A "$open")"
    request close
    wait_exit
    ! [ -e "$own" ] || fail "the run's own directory stays after its end: $(ls -A "$own")"
done

echo "== ~/.tessel a link to a private folder holding an autosave"
export HOME="$work/home-private"
mkdir -p "$HOME"
private="$work/private"
mkdir -m 0700 "$private"
ln -s "$private" "$HOME/.tessel"
requests="$work/requests-killed"
mkdir -p "$requests"
log="$work/save.log"
start_one_autosave "$log" "$work/killed.err"
newest="$(basename "$(first_autosave "$log")")"
[ -f "$private/Autosave/$newest" ] || fail "autosave 1 is not in the private folder: $(first_autosave "$log")"
started
told_nothing
kill_program KILL

rlog="$work/recover.log"
TESSEL_TEST_AUTOSAVE_LOG="$rlog" TESSEL_TEST_AUTOSAVE_PICK="$newest:1" "$tessel" 2>"$work/recover.err" &
program=$!
open_offered "$newest" 1 "$rlog" "400 x 300"
# The start's windows were shown long before the autosave opened.
no_told_window
[ -f "$private/Autosave/$newest" ] || fail "the autosave left the private folder: $(ls -R "$private")"
! ls -d "$TMPDIR"/tessel-* >/dev/null 2>&1 || fail "a run made a directory of its own: $(ls -d "$TMPDIR"/tessel-*)"
kill_program TERM

echo "== the folder the setting names is on a stick that is not plugged in"
export HOME="$work/home-stick"
mkdir -p "$HOME"
: >"$HOME/.Tessel.rc"
requests="$work/requests-stick-killed"
mkdir -p "$requests"
log="$work/stick-save.log"
start_one_autosave "$log" "$work/stick-killed.err"
saved="$(first_autosave "$log")"
[ "$saved" = "$HOME/.tessel/Autosave/$(basename "$saved")" ] || fail "autosave 1 is not in ~/.tessel: $saved"
started
kill_program KILL
mkdir -p "$HOME/.tessel/Snapshot"
printf 'a snapshot' >"$HOME/.tessel/Snapshot/photo-20260101_120000.tessel"
mount_point="$work/media/stick"
mkdir -p "$mount_point"
printf 'TempDirectory=%s\n' "$mount_point/tessel" >"$HOME/.Tessel.rc"
work_in_home() { (cd "$HOME/.tessel" && find Autosave Snapshot -type f | sort); }
before="$(work_in_home)"
requests="$work/requests-stick"
mkdir -p "$requests"
TESSEL_TEST_REQUESTS="$requests" "$tessel" 2>"$work/stick.err" &
program=$!
told="$(wait_window '^Tessel: notices$')"
started
xdo windowraise "$told"
request "told $work/told"
"$window_shot" "$told" "$shots/fallback-stick-told.png"
grep -qF "$mount_point/tessel" "$work/told" && grep -qF "the folder is missing" "$work/told" \
    && grep -qF "plug the stick in" "$work/told" \
    || fail "the told text does not say that the folder is missing, and how to get its work back: $(cat "$work/told")"
for folder in Autosave Snapshot; do
    grep -qF "$HOME/.tessel/$folder" "$work/told" \
        || fail "the told text does not say that the work stays in ~/.tessel/$folder: $(cat "$work/told")"
done
# One window tells all the start found; no autosave is offered.
set -- $(xdotool search --onlyvisible --name '^Tessel: ' 2>/dev/null || true)
[ $# -eq 1 ] || fail "$# windows of the start are on the screen, not one"
! xdotool search --onlyvisible --name '^Tessel:Automatic saved images found$' >/dev/null 2>&1 \
    || fail "the fallback start offers autosaves"
[ ! -e "$mount_point/tessel" ] || fail "the start made the folder the setting names under the mount point"
[ "$(work_in_home)" = "$before" ] || fail "the fallback start moved work out of ~/.tessel: $(work_in_home)"
# Its own directory is noted, for a start with another TMPDIR; nothing else.
noted="$(grep '^UsedTempDirectory-' "$HOME/.Tessel.rc" || true)"
[ "$(printf '%s\n' "$noted" | grep -c '=.*/tessel-[^/]*$')" = 1 ] && [ "$(printf '%s\n' "$noted" | wc -l)" = 1 ] \
    || fail "the fallback's own directory alone is not noted: $(cat "$HOME/.Tessel.rc")"
request close
wait_exit
[ "$(work_in_home)" = "$before" ] || fail "~/.tessel changed at the run's end: $(work_in_home)"
echo "fallback told end-to-end: passed"
