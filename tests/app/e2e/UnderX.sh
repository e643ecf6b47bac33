# Shared by the end-to-end scripts that drive the program with xdotool,
# sourced with the script's own arguments: it runs the script again inside
# a fresh X server. Every wait is for an event, with a deadline that fails
# with a message; the deadlines only catch a program that hangs, so they
# leave room for a machine whose every core is busy with other work.
if [ -z "${TESSEL_INSIDE_X:-}" ]; then
    supp="$(cd "$(dirname "$0")/../.." && pwd)/lsan.supp"
    export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
    # No session bus: Qt's accessibility bridge fails to reach one at once
    # instead of starting dbus-launch.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=/dev/null/no-bus"
    exec "$(dirname "$0")/InOwnX.sh" \
        env TESSEL_INSIDE_X=1 QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=1 "$0" "$@"
fi
screen_height=1100 # the screen InOwnX.sh makes
work="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
# The program cleans the system's temporary directory at its start: the
# test's own stands in for it.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
unset TESSEL_TEST_SCREENSHOT TESSEL_TEST_SAVE_AS TESSEL_TEST_CLOSE TESSEL_TEST_REQUESTS || true
# A program here ends only once Qt's D-Bus thread has (ThreadDataAtExit.cpp).
if [ -n "${TESSEL_X_PRELOAD:-}" ]; then
    export LD_PRELOAD="$TESSEL_X_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
fi

fail() {
    echo "$1" >&2
    exit 1
}

# xdotool with a deadline: a call that waits for the X server (--sync) or
# meets a stuck server fails the test instead of holding it.
xdo() { # xdotool arguments
    timeout 20 xdotool "$@" || fail "xdotool $* failed or did not end within 20 s"
}

# The titles of the windows on the screen, on one line, for a report.
windows_shown() {
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'
}

# The first window whose title matches the pattern, once it is on the screen;
# the first one of a program started under load may take a while.
# A search that meets a window closing at that moment ends with an X error
# and nothing found: it is asked again until the deadline.
wait_window() { # pattern
    wait_window_until=$(($(date +%s) + 120))
    while [ "$(date +%s)" -lt "$wait_window_until" ]; do
        wait_window_found="$(timeout 120 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
        [ -n "$wait_window_found" ] && { echo "$wait_window_found"; return 0; }
    done
    fail "no window titled like $1 appeared within 120 s; on the screen: $(windows_shown)"
}

# Waits until the condition holds, up to 120 s; then runs the report, if any
# (to keep what shows the fault), and fails. The condition and the report are
# evaluated here: they name the caller's values by variable, not by $1. The
# deadline is local, so a condition may itself wait.
wait_for() { # condition, what, [report]
    local wait_deadline wait_rounds
    wait_deadline=$(($(date +%s) + 120))
    wait_rounds=0
    until eval "$1"; do
        # The clock is read every tenth round, about once a second: a
        # process less each round of a wait that may be long.
        wait_rounds=$((wait_rounds + 1))
        if [ $((wait_rounds % 10)) -eq 0 ] && [ "$(date +%s)" -ge "$wait_deadline" ]; then
            [ -z "${3:-}" ] || eval "$3"
            fail "timed out waiting for $2"
        fi
        sleep 0.1
    done
}

# Gives the window the keyboard, for the keys that follow.
focus() { # window
    xdo windowfocus --sync "$1"
}

wait_gone() { # window
    gone="$1"
    wait_for '! xwininfo -id "$gone" 2>/dev/null | grep -q IsViewable' "window $gone to close"
}

# A menu of the program is on the screen: the X server has mapped a window
# that bypasses the window manager (Qt sets no menu type on a menu shown a
# second time), other than a tool tip. The keys that follow go to the menu.
menu_shown() {
    for menu_id in $(xdotool search --onlyvisible --class . 2>/dev/null); do
        xwininfo -id "$menu_id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        case "$(xprop -id "$menu_id" _NET_WM_WINDOW_TYPE 2>/dev/null)" in
            *TOOLTIP*) ;;
            *) return 0 ;;
        esac
    done
    return 1
}

# With the request channel ($requests), the program logs the controls that
# take a mouse release (RequestsUnderX.sh): the lines of that log so far,
# and the controls ("<class> <label>") logged at a screen point since it had
# that many lines.
clicks_logged() {
    if [ -n "${requests:-}" ] && [ -e "$requests/clicks" ]; then wc -l <"$requests/clicks"; else echo 0; fi
}
released_at() { # x, y, lines before
    [ -z "${requests:-}" ] || tail -n +$(($3 + 1)) "$requests/clicks" 2>/dev/null | sed -n "s/^release \(.*\) $1 $2\$/\1/p"
}

# Clicks a menu title at a screen point and waits until its menu is on the
# screen: keys sent before it would go to the window. A click the program
# took without opening a menu (its release logged, two requests served
# since, no menu) is repeated.
open_menu() { # x, y
    open_menu_deadline=$(($(date +%s) + 120))
    while :; do
        open_menu_seen=$(clicks_logged)
        xdo mousemove "$1" "$2" click 1
        open_menu_rounds=0
        until menu_shown; do
            [ "$(date +%s)" -lt "$open_menu_deadline" ] || fail "no menu opened at $1 $2 within 120 s"
            if [ -n "$(released_at "$1" "$2" "$open_menu_seen")" ]; then
                [ $open_menu_rounds -lt 2 ] || continue 2
                request "status $work/menu-round"
                open_menu_rounds=$((open_menu_rounds + 1))
            else
                sleep 0.1
            fi
        done
        return 0
    done
}

# Opens the menu bar's "File" menu; without a window manager the click also
# gives the window the keyboard.
open_file_menu() { # window
    set -- $(xdotool getwindowgeometry --shell "$1" | sed -n 's/^[XY]=//p')
    open_menu $(($1 + 20)) $(($2 + 12))
}

# With the request channel, the Returns the program has taken so far.
returns_logged() {
    if [ -e "$requests/keys" ]; then wc -l <"$requests/keys"; else echo 0; fi
}

# File > Save Image with the name typed into the dialog over the one it
# suggests, then Return; the dialog is left in $dialog. The list of names
# the dialog offers for what is typed may show just before the Return and
# take it for itself (it only closes): with the request channel, the
# program tells where each Return went, and one the list took is given
# again, as a user presses it again, with a line that says so. Any other
# Return is given once: one that does nothing, or a question that comes
# late, is the caller's to see.
type_save_name() { # window, name
    open_file_menu "$1"
    # New Image, Load Image, Save Image.
    xdo key Down Down Down Return
    dialog="$(wait_window '^Tessel: Save a File$')"
    focus "$dialog"
    xdo key ctrl+a
    xdo type --delay 20 "$2"
    if [ -z "${requests:-}" ]; then
        xdo key Return
        return 0
    fi
    for save_round in 1 2 3; do
        save_returns="$(returns_logged)"
        # The list that took a Return closed: the key goes to the dialog
        # again only once it has the focus back.
        [ "$save_round" -eq 1 ] || focus "$dialog"
        xdo key Return
        wait_for '[ "$(returns_logged)" -gt "$save_returns" ]' "the Return in the save dialog to reach the program"
        tail -n +$((save_returns + 1)) "$requests/keys" | grep -qx 'Return list' || return 0
        echo "the save dialog's list of names for $2 took the Return: Return again"
    done
    fail "the save dialog's list of names for $2 took $save_round Returns"
}

# File > Close Image of a window whose image is unchanged.
close_window() { # window
    open_file_menu "$1"
    xdo key Down Down Down Down Down Return
}

# Runs the program in the background as $program, ended after a deadline
# should it never close.
start_program() { # command...
    timeout 300 "$@" &
    program=$!
}

# Waits for the program started with start_program to end by itself.
wait_exit() {
    status=0
    wait "$program" || status=$?
    [ $status -ne 124 ] || fail "the program did not end within its deadline"
    [ $status -eq 0 ] || fail "the program ended with status $status"
}

# Hands a request line to the program's test hooks through the directory
# named by $requests, and waits until the program has carried it out.
request() { # request line
    printf '%s\n' "$1" > "$requests/request.part"
    mv "$requests/request.part" "$requests/request"
    wait_for '[ ! -e "$requests/request" ]' "$1"
}
