#!/bin/sh
# ~/.tessel/Autosave holds an autosave under another machine's mark and one
# a crashed run of this machine left without a mark (as earlier versions
# wrote). The first start tells of that mark in "Tessel: notices", naming
# the folder, and offers this machine's autosave as usual. File >
# "Automatic saved Images" lists both, the other machine's with its note;
# "Delete All" removes only this machine's; "Delete" on the other's asks
# first: "Cancel" keeps it, "Delete" removes it. A later start finding
# another autosave under that mark does not tell of it again, lists it and
# opens it with "Load".
set -eu
tessel="$1"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/OfferedUnderX.sh"
panel_title=Autosave
panel_menu=File
# New Image, Load Image, Save Image, Snapshots, Automatic saved Images.
panel_menu_keys="Down Down Down Down Down"
panel_probe="QPushButton Load"
. "$(dirname "$0")/PanelUnderX.sh"

# The browser's entries now, and the screen centre of one's cell.
cells() {
    request "cells $work/cells"
    cat "$work/cells"
}
# A click on a cell, off its centre by dx: a click where the one before
# it fell would be taken with it for a double click, which opens the file.
click_cell() { # name, [dx]
    set -- $(sed -n "s/^$1 //p" "$work/cells") "${2:-0}"
    [ $# -eq 3 ] || fail "the browser shows no cell of that autosave: $(cat "$work/cells")"
    xdo windowraise "$panel_window"
    click_logged $(($1 + $3)) "$2" "" 1
}
# Waits until the browser's texts hold the line, for the entry clicked.
browser_says() { # line, what
    said="$1"
    wait_for 'request "texts $work/browser Autosave" && grep -qxF "$said" "$work/browser"' "$2" 'cat "$work/browser" >&2'
}
# The question titled so: its text, then a click on the button.
answer() { # title, text, button
    question="$(wait_window "^$1\$")"
    request "texts $work/question $1"
    grep -qxF "$2" "$work/question" || fail "the question \"$1\" says: $(cat "$work/question")"
    browser_window="$panel_window" browser_title="$panel_title"
    panel_window="$question" panel_title="$1"
    click_control QPushButton "$3"
    panel_window="$browser_window" panel_title="$browser_title"
    wait_gone "$question"
}
started() {
    wait_for '[ -e "$requests/places" ]' "the main window's drawing"
}

echo "== the documents: an autosave of a run acting as another machine, killed"
export HOME="$work/maker"
mkdir -p "$HOME"
export TESSEL_TEST_MACHINE_ID=other-machine
start_one_autosave "$work/maker.log" "$work/maker.err"
kill_program KILL
unset TESSEL_TEST_MACHINE_ID
made="$(first_autosave "$work/maker.log")"
other="$(basename "$made")"
mark="$(echo "$other" | sed -n 's/^[0-9a-f]\{16\}\(@[0-9a-f]\{12\}\)-[0-9_]*[.]tessel$/\1/p')"
[ -n "$mark" ] || fail "the autosave $other carries no machine mark"
# This machine's, of the same killed run: no mark, the run's process ended.
ours="$(echo "$other" | sed "s/$mark//")"
again="$(echo "$other" | sed 's/-[0-9_]*[.]tessel$/-20240102_030405.tessel/')"

export HOME="$work/home"
folder="$HOME/.tessel/Autosave"
mkdir -m 0700 "$HOME/.tessel" "$folder"
cp "$made" "$folder/$other"
cp "$made" "$folder/$ours"

echo "== the first start tells of the mark and offers this machine's autosave"
requests="$work/requests-first"
mkdir -p "$requests"
TESSEL_TEST_REQUESTS="$requests" TESSEL_TEST_AUTOSAVE_LOG="$work/first.log" TESSEL_TEST_AUTOSAVE_PICK="$other:1" \
    "$tessel" 2>"$work/first.err" &
program=$!
told="$(wait_window '^Tessel: notices$')"
notice="$(wait_window '^Tessel:Automatic saved images found$')"
started
request "texts $work/told Tessel: notices"
told_text="Work made under another machine identity ($mark) lies in: $folder It is the work of another machine \
sharing the folder, or this machine's from before its identity changed, as after a reinstall. Tessel neither \
removes it nor takes it over. File > \"Automatic saved Images\" lists its automatic saves in $folder."
grep -qF "$told_text" "$work/told" || fail "the notices do not tell of $mark in $folder: $(cat "$work/told")"
focus "$told"
xdo key Return
wait_gone "$told"
focus "$notice"
xdo key Escape
wait_gone "$notice"

echo "== the browser lists both, the other machine's with its note"
open_panel
wait_for "grep -qs '^cell ' '$work/first.log'" "the browser to list the autosaves"
grep -qxF "listed $ours" "$work/first.log" || fail "the browser does not offer $ours: $(cat "$work/first.log")"
grep -qxF "elsewhere $other" "$work/first.log" || fail "the browser does not list $other as another machine's: $(cat "$work/first.log")"
[ "$(cells | wc -l)" -eq 2 ] || fail "the browser lists other than the two autosaves: $(cat "$work/cells")"
note="Saved under another machine's mark: by another machine sharing this folder, or by this one before its \
identity changed (as after a reinstall). It can be opened here; \"Delete All\" leaves it."
click_cell "$ours"
browser_says "$folder/$ours" "the browser to show $ours"
! grep -qF "$note" "$work/browser" || fail "this machine's autosave is noted as another machine's"
click_cell "$other"
browser_says "$note" "the browser to show the note of $other"
grep -qxF "$folder/$other" "$work/browser" || fail "the note is not shown with $other: $(cat "$work/browser")"

echo "== \"Delete All\" leaves the other machine's"
click_control QPushButton Delete_All
answer "Tessel: Delete all Files" "Really delete all images? " Delete
wait_for '[ ! -e "$folder/$ours" ]' "this machine's autosave to be deleted"
[ -f "$folder/$other" ] || fail "\"Delete All\" deleted $other"
[ "$(cells | cut -d' ' -f1)" = "$other" ] || fail "the browser lists other than $other: $(cat "$work/cells")"

echo "== \"Delete\" on it asks first: Cancel keeps it, Delete deletes it"
click_cell "$other" -20
browser_says "$note" "the browser to show the note of $other again"
question_text="$other was saved under another machine's mark. It may be the live work of another machine sharing \
this folder, whose copy of Tessel still keeps it. Delete it all the same?"
click_control QPushButton Delete
answer "Tessel: Delete File" "$question_text" Cancel
[ -f "$folder/$other" ] || fail "\"Cancel\" deleted $other"
[ "$(cells | cut -d' ' -f1)" = "$other" ] || fail "after \"Cancel\" the browser lists: $(cat "$work/cells")"
click_control QPushButton Delete
answer "Tessel: Delete File" "$question_text" Delete
wait_for '[ ! -e "$folder/$other" ]' "$other to be deleted"
[ -z "$(cells)" ] || fail "the browser still lists: $(cat "$work/cells")"
request close
wait_exit
grep -q "^ToldMachineMark-[0-9a-f]\{8\}=$mark\$" "$HOME/.Tessel.rc" \
    || fail "the settings do not keep that $mark was told: $(cat "$HOME/.Tessel.rc")"

echo "== a second start with another autosave under that mark tells nothing of it"
cp "$made" "$folder/$again"
requests="$work/requests-second"
mkdir -p "$requests"
TESSEL_TEST_REQUESTS="$requests" TESSEL_TEST_AUTOSAVE_LOG="$work/second.log" TESSEL_TEST_AUTOSAVE_PICK="$again:1" \
    "$tessel" 2>"$work/second.err" &
program=$!
started
request "told $work/told"
! grep -qF "($mark)" "$work/told" || fail "the second start tells of $mark again: $(cat "$work/told")"
if xdotool search --onlyvisible --name '^Tessel: notices$' >/dev/null 2>&1; then
    request "texts $work/told Tessel: notices"
    ! grep -qF "($mark)" "$work/told" || fail "the second start's notices tell of $mark again: $(cat "$work/told")"
fi
! xdotool search --onlyvisible --name '^Tessel:Automatic saved images found$' >/dev/null 2>&1 \
    || fail "the second start offers another machine's autosave"

echo "== it is listed, and \"Load\" opens it"
open_panel
wait_for "grep -qs '^cell ' '$work/second.log'" "the browser to list the autosaves"
[ "$(grep -E '^(listed|elsewhere) ' "$work/second.log")" = "elsewhere $again" ] \
    || fail "the browser lists other than $again as another machine's: $(cat "$work/second.log")"
cells >/dev/null
click_cell "$again"
browser_says "$note" "the browser to show the note of $again"
click_control QPushButton Load
wait_for "grep -qs '^opened ' '$work/second.log'" "$again to open in a window"
grep -qxF "opened $again matches 1 (400 x 300)" "$work/second.log" \
    || fail "the opened autosave is not its image: $(grep '^opened ' "$work/second.log")"
kill_program TERM
[ -f "$folder/$again" ] || fail "the second run removed $again"
echo "other machine's work end-to-end: passed"
