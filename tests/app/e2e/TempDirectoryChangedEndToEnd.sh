#!/bin/sh
# The temporary directory changed in the settings dialog while a run
# autosaves in another one, then that run killed (SIGKILL). The dialog is
# driven with real clicks and keys: Options > Settings, the tab "Temporary
# Files", the new directory typed into its field, "Apply", "Yes" to making
# it. The next start, which works in the new directory, takes the killed
# run's autosave over into it and offers it; a real double click opens it
# whole. Once from the usual ~/.tessel, once from a directory the settings
# named at the killed run's start.
set -eu
tessel="$1"
shots="$2"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/RequestsUnderX.sh"
. "$(dirname "$0")/OfferedUnderX.sh"
keep_shots "$shots" tempdir

for old in usual named; do
    echo "== the killed run worked in the $old directory"
    export HOME="$work/home-$old"
    mkdir -p "$HOME"
    case $old in
        usual)
            : >"$HOME/.Tessel.rc"
            first="$HOME/.tessel" ;;
        named)
            first="$work/first-$old"
            mkdir -m 0700 "$first"
            printf 'TempDirectory=%s\n' "$first" >"$HOME/.Tessel.rc" ;;
    esac
    # Not there yet: the dialog offers to make it (a start never makes a
    # folder the setting names).
    second="$work/second-$old"
    requests="$work/requests-$old"
    mkdir -p "$requests"
    log="$work/save-$old.log"
    start_one_autosave "$log" "$work/save-$old.err"
    saved="$(first_autosave "$log")"
    newest="$(basename "$saved")"
    [ "$saved" = "$first/Autosave/$newest" ] || fail "autosave 1 went to $saved, not into $first/Autosave"
    wait_for '[ -e "$requests/places" ]' "the window's places"

    open_place_menu Options
    xdo key Down Return
    dialog="$(wait_window '^Settings$')"
    click_setting QTabBar Temporary_Files
    focus "$dialog"
    click_setting QLineEdit Temporary_Files_Directory
    xdo key ctrl+a
    xdo type --delay 20 "$second"
    click_setting QPushButton Apply
    # The folder does not exist yet: the dialog offers to make it.
    question="$(wait_window '^Tessel: Settings$')"
    focus "$question"
    xdo key y
    wait_gone "$question"
    wait_for "grep -qsx 'TempDirectory=$second' '$HOME/.Tessel.rc'" "Apply to write the new directory into the settings" \
        'cat "$HOME/.Tessel.rc" >&2'
    [ "$(stat -c %a "$second")" = 700 ] || fail "the dialog made $second with mode $(stat -c %a "$second"), not 700"
    request "window $shots/tempdir-$old-settings.png Settings"
    kill_program KILL
    [ -f "$saved" ] || fail "the killed run's autosave $saved is gone before the next start"

    rlog="$work/recover-$old.log"
    TESSEL_TEST_AUTOSAVE_LOG="$rlog" TESSEL_TEST_AUTOSAVE_PICK="$newest:1" "$tessel" 2>"$work/recover-$old.err" &
    program=$!
    open_offered "$newest" 1 "$rlog" "400 x 300"
    [ -f "$second/Autosave/$newest" ] || fail "the autosave was not taken over into $second: $(ls -R "$second" 2>&1)"
    ! [ -e "$saved" ] || fail "the autosave stays in $first as well"
    kill_program TERM
done
echo "temporary directory changed end-to-end: passed"
