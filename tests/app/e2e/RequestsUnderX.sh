# Shared by the end-to-end scripts that talk to the test program through its
# request directory, sourced after UnderX.sh. The caller sets "requests" to
# the directory the program was started with, "shots" to where pictures that
# show a fault are kept, "shot_prefix" to the start of their names and
# "picture" to the picture tool.

# Hands the program one request line and waits until it has carried it out.
request() { # line
    printf '%s\n' "$1" > "$requests/request.part"
    mv "$requests/request.part" "$requests/request"
    wait_for '[ ! -e "$requests/request" ]' "$1"
}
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
