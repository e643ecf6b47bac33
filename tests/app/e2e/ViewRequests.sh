# Shared by the end-to-end scripts that drive a main window of the program
# with test hooks (TESSEL_TEST_REQUESTS), sourced after UnderX.sh: requests
# to the hooks, screenshots of the view compared with expected pictures, the
# pointer on the view, and the tool panels opened from the menu "Work".
# Needs $picture (the picture tool), $shots and $shot_prefix (where and
# under which name screenshots are kept).

requests=""
request() {
    printf '%s\n' "$1" > "$requests/request.part"
    mv "$requests/request.part" "$requests/request"
    wait_for '[ ! -e "$requests/request" ]' "$1"
}
# Shots are taken until one shows the expected picture, up to a deadline:
# the screen follows the program's drawing some time later. The last shot
# is kept, to be looked at.
shows() { # expected picture, step
    expected="$1"
    step="$2"
    wait_for 'request "shot $work/shot-$step.png" && "$picture" compare "$expected" "$work/shot-$step.png" 2>"$work/compare.txt"' \
        "the view to show the expected picture after $step (kept in $shots)" \
        'cat "$work/compare.txt" >&2
         cp "$work/shot-$step.png" "$shots/$shot_prefix-$step-screen.png" 2>/dev/null || true
         cp "$expected" "$shots/$shot_prefix-$step-expected.png" 2>/dev/null || true'
    cp "$work/shot-$step.png" "$shots/$shot_prefix-$step-screen.png"
    echo "$step: the view shows the expected picture"
}
place() { sed -n "s/^$1 //p" "$requests/places"; }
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
# Opens a panel with the menu Work, the given number of entries down, and
# moves it beside the main window: without a window manager it may lie over
# the view. The places are read once the program knows where the panel
# went, found by one of its controls.
open_panel() { # entries down, title, "<class> <label>" of a control
    set -- "$1" "$2" "$3" $(place "menu Work")
    xdo mousemove "$4" "$5" click 1
    downs=""
    while [ "$(echo $downs | wc -w)" -lt "$1" ]; do downs="$downs Down"; done
    xdo key $downs Return
    title="$2"
    marker="$3"
    panel_window="$(wait_window "^$title\$")"
    panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
    panel_left=$((1024 - panel_width))
    xdo windowmove "$panel_window" $panel_left 0
    rm -f "$work/panel"
    wait_for 'request "places $work/panel $title" \
            && [ "$(sed -n "s/^$marker \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null | head -n 1)" -gt $panel_left ] 2>/dev/null' \
        "the $title panel to move beside the main window"
}
# Clicks a control of the panel opened last, found by its class and label.
click_control() { # class, label
    request "places $work/panel $title"
    control="$1 $2"
    set -- $(sed -n "s/^$control //p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the $title panel shows no $control"; }
    # The main window may have come over the panel.
    xdo windowraise "$panel_window"
    xdo mousemove "$1" "$2" click 1
}
