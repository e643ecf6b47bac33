#!/bin/bash
# The real save dialog with names typed as a user types them: an extension
# Tessel writes chooses the format whatever filter is current, a name
# without one gets the filter's, and the question about replacing a file is
# asked about the name that is written. A name that begins like a folder's
# is saved under that name, though the list of names shows.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/RequestsUnderX.sh"

"$picture" make "$work/photo.png"
cp "$work/photo.png" "$work/photo-before.png"
# The first bytes of a file, which tell its format.
magic() { # file
    od -An -tx1 -N4 "$1" | tr -d ' \n'
}
is_format() { # file, format
    [ -s "$1" ] || fail "$(basename "$1") was not written"
    case "$2:$(magic "$1")" in
        png:89504e47 | tiff:49492a00 | tiff:4d4d002a | document:1f8b*) echo "$(basename "$1") is a $2 file" ;;
        *) fail "$(basename "$1") is not a $2 file (it begins $(magic "$1"))" ;;
    esac
}
# Through the request channel the program tells where each Return went.
open_program "$work/photo.png" "$work/requests"
window="$(wait_window "^$work/photo.png\$")"

echo "== a picture's name under the document filter"
type_save_name "$window" "$work/work1.png"
wait_gone "$dialog"
wait_for '[ -s "$work/work1.png" ]' "work1.png to be written"
is_format "$work/work1.png" png
[ ! -e "$work/work1.png.tessel" ] || fail "the document filter's extension was added to work1.png"

echo "== the name of an existing picture: the question names the file written"
type_save_name "$window" "$work/photo.png"
question="$(wait_window '^Tessel: Replace File$')"
focus "$question"
xdo key n
wait_gone "$question"
cmp -s "$work/photo.png" "$work/photo-before.png" || fail "photo.png was replaced although the answer was No"
[ ! -e "$work/photo.png.tessel" ] || fail "photo.png.tessel was written"
focus "$dialog"
xdo key Escape
wait_gone "$dialog"

echo "== a TIFF, loaded again, so that the dialog opens with the Tiff filter"
type_save_name "$window" "$work/shore.tif"
wait_gone "$dialog"
wait_for '[ -s "$work/shore.tif" ]' "shore.tif to be written"
is_format "$work/shore.tif" tiff
open_file_menu "$window"
# New Image, Load Image.
xdo key Down Down Return
dialog="$(wait_window '^Tessel: Load a File$')"
focus "$dialog"
xdo type --delay 20 "$work/shore.tif"
xdo key Return
wait_gone "$dialog"
wait_window "^$work/shore.tif\$" > /dev/null

echo "== a document's name under the Tiff filter"
type_save_name "$window" "$work/big.tessel"
wait_gone "$dialog"
wait_for '[ -s "$work/big.tessel" ]' "big.tessel to be written"
is_format "$work/big.tessel" document
tar tzf "$work/big.tessel" | grep -qx ControlFile || fail "big.tessel holds no control file"
[ ! -e "$work/big.tessel.tif" ] || fail "the Tiff filter's extension was added to big.tessel"

echo "== a name without extension gets the current filter's"
type_save_name "$window" "$work/plain"
wait_gone "$dialog"
wait_for '[ -s "$work/plain.tif" ]' "plain.tif to be written"
is_format "$work/plain.tif" tiff

echo "== a name that begins like a folder's, which the list of names offers"
mkdir "$work/shots"
type_save_name "$window" "$work/sh"
wait_gone "$dialog"
wait_for '[ -s "$work/sh.tif" ]' "sh.tif to be written"
is_format "$work/sh.tif" tiff
[ -z "$(ls -A "$work/shots")" ] || fail "the save went into the folder shots: $(ls -A "$work/shots")"

close_window "$window"
wait_exit
echo "save dialog end-to-end: passed"
