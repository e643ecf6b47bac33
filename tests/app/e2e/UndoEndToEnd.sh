#!/bin/sh
# The real program in an X server, driven by real key presses and clicks:
# opens a photo, turns it with the key "9", then undoes and redoes the turn
# with the toolbar buttons; a screenshot after each step shows the image.
set -eu
tessel="$1"
picture="$2"
if [ -z "${TESSEL_INSIDE_X:-}" ]; then
    supp="$(cd "$(dirname "$0")/../.." && pwd)/lsan.supp"
    export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0:fast_unwind_on_malloc=0"
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        env TESSEL_INSIDE_X=1 QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=1 "$0" "$@"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/requests"
unset TESSEL_TEST_SCREENSHOT TESSEL_TEST_SAVE_AS TESSEL_TEST_CLOSE || true

"$picture" make "$work/photo.png"
"$picture" turn "$work/photo.png" "$work/turned.png"

# The program is ended after a deadline should it never close.
TESSEL_TEST_REQUESTS="$work/requests" timeout 120 "$tessel" "$work/photo.png" &
program=$!

wait_for() { # condition, what; gives up after 60 s
    wait_deadline=$(($(date +%s) + 60))
    until eval "$1"; do
        if [ "$(date +%s)" -ge $wait_deadline ]; then
            echo "timed out waiting for $2"
            kill "$program" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
}
request() {
    printf '%s\n' "$1" > "$work/requests/request.part"
    mv "$work/requests/request.part" "$work/requests/request"
    wait_for '[ ! -e "$work/requests/request" ]' "$1"
}
# The key or click reaches the program some time after xdotool returns:
# shots are taken until one shows the expected picture, up to a deadline.
shows() { # expected picture, step; gives up after 30 s
    shot_deadline=$(($(date +%s) + 30))
    until request "shot $work/$2.png" && "$picture" compare "$1" "$work/$2.png" 2>"$work/compare.txt"; do
        if [ "$(date +%s)" -ge $shot_deadline ]; then
            echo "after $2 the screen does not show $(basename "$1"):"
            cat "$work/compare.txt"
            kill "$program" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
    echo "$2: shows $(basename "$1")"
}
place() { sed -n "s/^$1 //p" "$work/requests/places"; }
xdo() { # xdotool arguments, with a deadline
    if ! timeout 20 xdotool "$@"; then
        echo "xdotool $* failed or did not end within 20 s"
        kill "$program" 2>/dev/null || true
        exit 1
    fi
}

wait_for '[ -e "$work/requests/places" ]' "the window"
set -- $(place view)
xdo mousemove "$1" "$2"
# No window manager: the window gets the keyboard as a click would give it.
if ! timeout 60 xdotool search --sync --name "photo.png" windowfocus --sync; then
    echo "the window did not take the keyboard within 60 s"
    kill "$program" 2>/dev/null || true
    exit 1
fi
shows "$work/photo.png" start

xdo key 9
shows "$work/turned.png" edit

set -- $(place "button 0")
xdo mousemove "$1" "$2" click 1
shows "$work/photo.png" undo

set -- $(place "button 1")
xdo mousemove "$1" "$2" click 1
shows "$work/turned.png" redo

request close
status=0
wait "$program" || status=$?
if [ $status -eq 124 ]; then
    echo "the program did not end after the close request"
    exit 1
fi
[ $status -eq 0 ]
echo "undo end-to-end: passed"
