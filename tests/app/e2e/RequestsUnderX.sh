# Shared by the end-to-end scripts that talk to the test program through its
# request directory, sourced after UnderX.sh. The caller sets "shots" to where
# pictures that show a fault are kept, "shot_prefix" to the start of their
# names and "picture" to the picture tool; "requests" is the directory the
# program was started with (open_program sets it).

# Shots are taken until one shows the expected picture, up to a deadline:
# the screen follows the program's drawing some time later.
shows() { # expected picture, step
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/shot-$step.png" && "$picture" compare "$expected" "$work/shot-$step.png" 2>"$work/compare.txt"' \
        "the view to show the expected picture after $step (kept in $shots)" \
        'cat "$work/compare.txt" >&2
         cp "$work/shot-$step.png" "$shots/$shot_prefix-$step-screen.png" 2>/dev/null || true
         cp "$expected" "$shots/$shot_prefix-$step-expected.png" 2>/dev/null || true'
    echo "$step: the view shows the expected picture"
}
# The screen place of a thing the window's "places" file names.
place() { # name
    sed -n "s/^$1 //p" "$requests/places"
}
corner_x=0
corner_y=0
# Starts the program on a file and waits for its window and its places.
open_program() { # file, request directory
    requests="$2"
    mkdir -p "$requests"
    TESSEL_TEST_REQUESTS="$requests" timeout 120 "$tessel" "$1" &
    program=$!
    wait_for '[ -e "$requests/places" ]' "the window of $(basename "$1")"
    set -- $(place corner)
    corner_x=$1
    corner_y=$2
}
# The pointer to a point of the view, in image pixels at zoom 1; waits
# until the program has received the event.
last_event() { tail -n 1 "$requests/events" 2>/dev/null; }
pointer() { # press|move|release, x, y
    case "$1" in
        press) xdo mousedown 1 ;;
        release) xdo mouseup 1 ;;
        move) xdo mousemove $((corner_x + $2)) $((corner_y + $3)) ;;
    esac
    want="$1 $2 $3"
    wait_for '[ "$(last_event)" = "$want" ]' "the program to receive \"$want\""
}
# Loads a document into the running program with File > Load Image.
load_document() { # file
    set -- "$1" $(place "menu File")
    xdo mousemove "$2" "$3" click 1
    # New Image, Load Image.
    xdo key Down Down Return
    dialog="$(wait_window '^Tessel: Load a File$')"
    focus "$dialog"
    xdo type --delay 20 "$1"
    xdo key Return
    wait_gone "$dialog"
}
