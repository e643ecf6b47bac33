# The driving of a tool panel in the real program under X, shared by the
# panel end-to-end scripts. The script that sources it (after UnderX.sh)
# sets, besides what RequestsUnderX.sh wants:
#   panel_title      the panel's caption;
#   panel_menu       the menu that opens it (Work unless set);
#   panel_menu_keys  the keys that go down that menu to its entry;
#   panel_probe      "<class> <label>" of a control at the panel's left edge.
# A script that drives two panels sets these again before opening the second.

requests=""
. "$(dirname "$0")/RequestsUnderX.sh"
# The width or height of a window.
window_size() { # window, WIDTH|HEIGHT
    xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"
}
# Opens the panel with its entry in the menu; it goes to the right edge of
# the screen, at the top or at the bottom.
open_panel() { # [top|bottom]
    open_place_menu "${panel_menu:-Work}"
    xdo key $panel_menu_keys Return
    # Without a window manager the panel may lie over the view: it goes
    # beside the main window.
    panel_window="$(wait_window "^$panel_title\$")"
    panel_left=$((1024 - $(window_size "$panel_window" WIDTH)))
    panel_top=0
    [ "${1:-top}" = top ] || panel_top=$((screen_height - $(window_size "$panel_window" HEIGHT)))
    xdo windowmove "$panel_window" $panel_left $panel_top
    # The places are read once the program knows where the panel went.
    rm -f "$work/panel"
    wait_for 'request "places $work/panel $panel_title" \
            && [ "$(sed -n "s/^$panel_probe \([0-9]*\) .*/\1/p" "$work/panel" 2>/dev/null | head -n 1)" -gt $panel_left ] 2>/dev/null' \
        "the $panel_title panel to move beside the main window"
}
# Clicks a control or a tree row of the panel, found by its class and label;
# "which" picks one of several controls of that label (1 the first), and
# clicks gives the number of clicks (2: a double click).
click_control() { # class, label, [which], [clicks]
    request "places $work/panel $panel_title"
    control="$1 $2"
    clicks="${4:-1}"
    set -- $(sed -n "s|^$control ||p" "$work/panel" | sed -n "${3:-1}p")
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the $panel_title panel shows no $control"; }
    # The main window may have come over the panel.
    xdo windowraise "$panel_window"
    click_logged "$1" "$2" "$control" "$clicks"
}
# Waits until the panel's places list the control.
listed() { # class, label
    control="$1 $2"
    wait_for 'request "places $work/panel $panel_title" && grep -q "^$control " "$work/panel"' \
        "the $panel_title panel to show $control" 'cat "$work/panel" >&2'
}
# Waits until the status bar names the operation.
chosen() { # operation
    operation="$1"
    wait_for 'request "status $work/status" && [ "$(cat "$work/status")" = "$operation" ]' \
        "the status bar to name the operation $operation" \
        'echo "the status bar shows \"$(cat "$work/status")\"" >&2
         request "window $shots/$shot_prefix-not-$operation.png $panel_title"'
}

# Saves the document and ends the program.
save_and_close() { # file
    request "save $1"
    [ "$(cat "$1.result" 2>/dev/null)" = 0 ] || fail "the document was not saved"
    request close
    wait_exit
}

# A fresh program on the white picture, which then loads the document with
# File > Load Image.
reopen() { # document, request directory, white picture
    document="$1"
    open_and_show "$3" "$2" restart
    load_document "$document"
}
