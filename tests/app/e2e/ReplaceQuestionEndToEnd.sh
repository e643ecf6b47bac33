#!/bin/sh
# The real program in an X server, driven by real clicks and keys: saving
# under a name typed without extension, when that name with the filter's
# extension already exists, asks before replacing it; "No" leaves the old
# file as it was, "Yes" replaces it.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"

"$picture" make "$work/photo.png"
printf 'old document\n' > "$work/photo.tessel"

# Started in the work directory, where the save dialog opens.
cd "$work"
start_program "$tessel" "$work/photo.png"
window="$(wait_window "^$work/photo.png\$")"

# File > Save Image; the dialog opens in the working directory with the
# document filter current.
open_file_menu "$window"
xdo key Down Down Down Return
dialog="$(wait_window '^Tessel: Save a File$')"
focus "$dialog"
xdo type --delay 20 "photo"
xdo key Return
question="$(wait_window '^Tessel: Replace File$')"
focus "$question"
xdo key n
wait_gone "$question"
if [ "$(cat "$work/photo.tessel")" != "old document" ]; then
    echo "the old document was replaced although the answer was No"
    exit 1
fi

# The dialog is still open; saving again and answering Yes replaces it.
focus "$dialog"
xdo key Return
question="$(wait_window '^Tessel: Replace File$')"
focus "$question"
xdo key y
wait_gone "$dialog"
wait_for 'tar tzf "$work/photo.tessel" >/dev/null 2>&1' "the document to be written"
tar tzf "$work/photo.tessel" | grep -qx ControlFile

close_window "$window"
wait_exit
echo "replace question end-to-end: passed"
