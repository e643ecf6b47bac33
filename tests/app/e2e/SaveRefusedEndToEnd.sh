#!/bin/sh
# The real program in an X server, driven by real keys, saving over
# pictures with File > Save Image:
# - a picture its owner made write-protected (chmod 444): without a question
#   whether to replace it, a window says that the image could not be saved,
#   naming the file and why, and the picture stays exactly as it was;
# - a picture in a folder whose sync fails (the tests' preloaded calls): a
#   window says plainly that the image was saved and that the disk did not
#   confirm it.
set -eu
tessel="$1"
picture="$2"
failing_calls="$3"
. "$(dirname "$0")/UnderX.sh"
. "$(dirname "$0")/RequestsUnderX.sh"

"$picture" make "$work/photo.png"
mkdir "$work/pictures"
cp "$work/photo.png" "$work/pictures/protected.png"
chmod 444 "$work/pictures/protected.png"
cp -p "$work/pictures/protected.png" "$work/protected-before.png"
before="$(stat -c '%i %a %Y' "$work/pictures/protected.png")"
mkdir "$work/unsynced"
cp "$work/photo.png" "$work/unsynced/shore.png"
unsynced="$(cd "$work/unsynced" && pwd -P)"
unsynced_before="$(stat -c %i "$unsynced/shore.png")"

# Saves over name, answers Yes to the question whether to replace it (when
# asked is given), and leaves the texts of the window that tells the outcome
# in $work/said.
save_over() { # window, name, [asked]
    type_save_name "$1" "$2"
    if [ -n "${3:-}" ]; then
        question="$(wait_window '^Tessel: Replace File$')"
        focus "$question"
        xdo key y
    fi
    message="$(wait_window '^Tessel: Save Image$')"
    if timeout 20 xdotool search --onlyvisible --name '^Tessel: Replace File$' >/dev/null 2>&1; then
        fail "asked whether to replace $2"
    fi
    request "texts $work/said Tessel: Save Image"
    focus "$message"
    xdo key Return
    wait_gone "$message"
}

said_is() { # text
    grep -qxF "$1" "$work/said" || fail "the window said: $(cat "$work/said"), not: $1"
}

# Only the sync of that folder fails; the program is the one built with
# the sanitizers, whose library is then not the first in the process.
requests="$work/requests"
mkdir -p "$requests"
LD_PRELOAD="$failing_calls${LD_PRELOAD:+:$LD_PRELOAD}" TESSEL_FAILING_IN="$unsynced" TESSEL_FAILING_CALL=fsync-folder \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" TESSEL_TEST_REQUESTS="$requests" \
    timeout 300 "$tessel" "$work/photo.png" &
program=$!
wait_for '[ -e "$requests/places" ]' "the window of photo.png"
window="$(wait_window "^$work/photo.png\$")"

echo "== a write-protected picture"
save_over "$window" "$work/pictures/protected.png"
said_is "The image could not be saved as $work/pictures/protected.png: $work/pictures/protected.png is write-protected. The file that was there is left as it was."
cmp -s "$work/pictures/protected.png" "$work/protected-before.png" || fail "protected.png was changed"
[ "$(stat -c '%i %a %Y' "$work/pictures/protected.png")" = "$before" ] || fail "protected.png is not the file it was"
[ "$(ls -A "$work/pictures")" = "protected.png" ] || fail "the save left files beside protected.png: $(ls -A "$work/pictures")"

echo "== a picture in a folder whose sync fails"
save_over "$window" "$unsynced/shore.png" asked
said_is "The image was saved as $unsynced/shore.png: the file is in place, but the system could not confirm that it is on the disk (Input/output error)."
[ "$(stat -c %i "$unsynced/shore.png")" != "$unsynced_before" ] || fail "shore.png was not replaced"
[ "$(ls -A "$unsynced")" = "shore.png" ] || fail "the save left files beside shore.png: $(ls -A "$unsynced")"

close_window "$window"
wait_exit
echo "save refused end-to-end: passed"
