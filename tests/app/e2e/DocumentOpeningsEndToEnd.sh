#!/bin/bash
# A document whose every tool panel holds state, opened in the real program
# from the command line and with File > Load Image, and saved again through
# the real save dialog: the window section it writes is the document's,
# entry for entry, not the panels' defaults.
set -eu
tessel="$1"
picture="$2"
writer="$3"
. "$(dirname "$0")/UnderX.sh"
requests=""
. "$(dirname "$0")/RequestsUnderX.sh"

"$picture" make "$work/photo.png"
QT_QPA_PLATFORM=offscreen "$writer" "$work/photo.png" "$work/harbour.tessel" || fail "the document was not written"
# The window section: from its first line to the end of the control file.
section() { # document
    tar -xzOf "$1" ControlFile | sed -n '/^MainFrame=MainFrame{/,$p'
}
section "$work/harbour.tessel" > "$work/expected.txt"
for entry in 'Width=16' 'Polygon=GraphicObjectPolygon{' 'GridColor=3368652' 'Comment=every panel holds something'; do
    grep -q "^ *$entry\$" "$work/expected.txt" || fail "the document's window section holds no $entry"
done

# File > Save Image with the name typed into the dialog.
save_document() { # window, file
    type_save_name "$1" "$2"
    wait_gone "$dialog"
    saved="$2"
    wait_for '[ -s "$saved" ]' "$(basename "$saved") to be written"
}
same_section() { # document, way
    section "$1" > "$work/written.txt"
    if ! diff "$work/expected.txt" "$work/written.txt" > "$work/diff.txt"; then
        head -n 20 "$work/diff.txt" >&2
        fail "$2: the saved window section is not the document's"
    fi
    echo "$2: the window section came back entry for entry"
}

echo "== the document named on the command line"
open_program "$work/harbour.tessel" "$work/requests-command-line"
window="$(main_window)"
save_document "$window" "$work/command-line.tessel"
same_section "$work/command-line.tessel" "command line"
close_window "$window"
wait_exit

echo "== the document loaded with File > Load Image into a window with a picture"
open_program "$work/photo.png" "$work/requests-load-image"
window="$(main_window)"
load_document "$work/harbour.tessel"
wait_window "^$work/harbour.tessel\$" > /dev/null
save_document "$window" "$work/load-image.tessel"
same_section "$work/load-image.tessel" "Load Image"
close_window "$window"
wait_exit
echo "document openings end-to-end: passed"
