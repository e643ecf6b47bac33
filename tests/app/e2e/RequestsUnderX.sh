# Shared by the end-to-end scripts that talk to the test program through its
# request directory, sourced after UnderX.sh. The caller sets "picture" to
# the picture tool and, to keep the pictures that show a fault, "shots" and
# "shot_prefix" (keep_shots sets both); "requests" is the directory the
# program was started with (open_program sets it).

# Screenshots and the pictures that show a fault go to the directory, named
# <prefix>-...; those of an earlier run are removed.
keep_shots() { # directory, prefix
    shots="$1"
    shot_prefix="$2"
    mkdir -p "$shots"
    rm -f "$shots/$shot_prefix"-*.png
}

# Shots are taken until one shows the expected picture, up to a deadline:
# the screen follows the program's drawing some time later.
shows() { # expected picture, step
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/shot-$step.png" && "$picture" compare "$expected" "$work/shot-$step.png" 2>"$work/compare.txt"' \
        "the view to show $(basename "$expected") after $step${shots:+ (kept in $shots)}" \
        'cat "$work/compare.txt" >&2
         if [ -n "${shots:-}" ]; then
             cp "$work/shot-$step.png" "$shots/$shot_prefix-$step-screen.png" 2>/dev/null || true
             cp "$expected" "$shots/$shot_prefix-$step-expected.png" 2>/dev/null || true
         fi'
    echo "$step: the view shows $(basename "$expected")"
}
# The screen place of a thing the window's "places" file names.
place() { # name
    sed -n "s/^$1 //p" "$requests/places"
}
# Clicks at a screen point (clicks 2: a double click) until the program's
# click log shows the releases there taken by the control named (any, if
# none is named). The program may be busy: the log is waited for, up to the
# deadline. A click another control took (the target was not yet there, or
# a window closing still lay over it) is repeated.
click_logged() { # x, y, "<class> <label>" or "", clicks
    click_deadline=$(($(date +%s) + 120))
    click_x=$1 click_y=$2 click_count=$4
    while :; do
        click_seen=$(clicks_logged)
        xdo mousemove "$1" "$2" click --repeat "$4" --delay 80 1
        wait_for '[ "$(released_at "$click_x" "$click_y" "$click_seen" | wc -l)" -ge "$click_count" ]' \
            "a click at $1 $2 to reach the program"
        if [ -z "$3" ] || [ "$(released_at "$1" "$2" "$click_seen" | grep -cxF "$3")" -ge "$4" ]; then
            return 0
        fi
        [ "$(date +%s)" -lt "$click_deadline" ] \
            || fail "the click at $1 $2 for $3 went to $(released_at "$1" "$2" "$click_seen" | tr '\n' ' ')"
    done
}
# A click on a toolbar button the window's "places" file names.
click_place() { # name
    set -- $(place "$1")
    click_logged "$1" "$2" "" 1
}
# Clicks a control of the settings dialog, found by its class and label.
click_setting() { # class, label
    request "places $work/settings-places Settings"
    set -- "$1 $2" $(sed -n "s|^$1 $2 ||p" "$work/settings-places")
    [ $# -eq 3 ] || { cat "$work/settings-places" >&2; fail "the settings dialog shows no $1"; }
    click_logged "$2" "$3" "$1" 1
}
# Opens a menu of the menu bar, by its title.
open_place_menu() { # title
    open_menu $(place "menu $1")
}
corner_x=0
corner_y=0
# Starts the program on a file and waits for its window and its places.
open_program() { # file, request directory
    requests="$2"
    image_file="$1"
    mkdir -p "$requests"
    TESSEL_TEST_REQUESTS="$requests" timeout 300 "$tessel" "$1" &
    program=$!
    wait_for '[ -e "$requests/places" ]' "the window of $(basename "$1")"
    set -- $(place corner)
    corner_x=$1
    corner_y=$2
}
# Starts the program on a picture, the pointer over its view, and waits
# until the screen shows the picture.
open_and_show() { # picture, request directory, step
    open_program "$1" "$2"
    set -- "$1" "$3" $(place view)
    xdo mousemove "$3" "$4"
    shows "$1" "$2"
}
# The main window of the program started last, which carries its file's name.
main_window() {
    wait_window "$(basename "$image_file" | sed 's/[.]/\\./g')\$"
}
# Gives the main window the keyboard, as a click would (no window manager).
main_keys() {
    focus "$(main_window)"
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
# A click on a point of the view: press and release there.
pointer_click() { # x, y
    # A pointer already there moves nowhere and reports nothing.
    case "$(last_event)" in
        *" $1 $2") ;;
        *) pointer move "$1" "$2" ;;
    esac
    pointer press "$1" "$2"
    pointer release "$1" "$2"
}
# Loads a document into the running program with File > Load Image.
load_document() { # file
    open_place_menu File
    # New Image, Load Image.
    xdo key Down Down Return
    dialog="$(wait_window '^Tessel: Load a File$')"
    focus "$dialog"
    xdo type --delay 20 "$1"
    xdo key Return
    wait_gone "$dialog"
}
