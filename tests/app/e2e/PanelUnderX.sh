# The driving of a tool panel in the real program under X, shared by the
# panel end-to-end scripts. The script that sources it (after UnderX.sh)
# sets:
#   picture          the picture tool;
#   shots            where screenshots are kept, named $shot_prefix-...;
#   panel_title      the panel's caption;
#   panel_menu_keys  the keys that go down the menu Work to its entry;
#   panel_probe      "<class> <label>" of a control at the panel's left edge.

requests=""
. "$(dirname "$0")/RequestsUnderX.sh"
# Opens the panel with its entry in the menu Work.
open_panel() {
    set -- $(place "menu Work")
    xdo mousemove "$1" "$2" click 1
    xdo key $panel_menu_keys Return
    panel_window="$(wait_window "^$panel_title\$")"
    place_panel
}
# Without a window manager the panel may lie over the view: it goes to the
# right edge of the screen, beside the main window. The places are read once
# the program knows where the panel went: the probe right of the panel's new
# left edge, and less than the given distance right of it when the panel is
# moved back to the left after it grew.
place_panel() { # [distance]
    panel_width=$(xdotool getwindowgeometry --shell "$panel_window" | sed -n 's/^WIDTH=//p')
    panel_left=$((1024 - panel_width))
    probe_limit=$((panel_left + ${1:-1024}))
    xdo windowmove "$panel_window" $panel_left 0
    rm -f "$work/panel"
    wait_for 'request "places $work/panel $panel_title" \
            && probe_x="$(sed -n "s|^$panel_probe \([0-9]*\) .*|\1|p" "$work/panel" 2>/dev/null)" \
            && [ "$probe_x" -gt $panel_left ] 2>/dev/null && [ "$probe_x" -lt $probe_limit ]' \
        "the $panel_title panel to move beside the main window" 'cat "$work/panel" >&2'
}
# Clicks a control of the panel, found by its class and label (blanks in
# the label as "_"), once or as often as asked.
click_control() { # class, label, [clicks]
    request "places $work/panel $panel_title"
    control="$1 $2"
    clicks="${3:-1}"
    set -- $(sed -n "s|^$control ||p" "$work/panel" | head -n 1)
    [ $# -eq 2 ] || { cat "$work/panel" >&2; fail "the $panel_title panel shows no $control"; }
    # The main window may have come over the panel.
    xdo windowraise "$panel_window"
    xdo mousemove "$1" "$2" click --repeat "$clicks" --delay 80 1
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
    white="$3"
    open_program "$white" "$2"
    set -- $(place view)
    xdo mousemove "$1" "$2"
    shows "$white" restart
    load_document "$document"
}
