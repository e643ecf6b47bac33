#!/bin/sh
# Runs the program (its test build, with the hooks) in an X server as a user would: opens a photo,
# checks the screen shows it at zoom 1 from the top-left corner, saves it
# as a document, opens the document and checks the same pixels are shown.
set -eu
tessel="$1"
picture="$2"
. "$(dirname "$0")/UnderX.sh"

# Each run must end by itself once its hooks are done; one that does not is
# ended after a deadline and the test fails saying so.
run() {
    status=0
    timeout 300 env "$@" || status=$?
    [ $status -ne 124 ] || fail "the program did not end within 300 s"
    return $status
}

"$picture" make "$work/photo.png"

echo "== tessel photo.png, saved as out.tessel"
run TESSEL_TEST_SCREENSHOT="$work/shot1.png" TESSEL_TEST_SAVE_AS="$work/out.tessel" TESSEL_TEST_CLOSE=1 \
    "$tessel" "$work/photo.png"
"$picture" compare "$work/photo.png" "$work/shot1.png"
members="$(tar tzf "$work/out.tessel" | sort | tr '\n' ' ')"
case "$members" in
    "ControlFile FILE00000000 "*"Icon.tif ") ;;
    *) echo "unexpected document members: $members"; exit 1 ;;
esac
sections="$(tar xzf "$work/out.tessel" -O ControlFile | sed -n 's/^ \([A-Za-z]*\)=\1{$/\1/p' | tr '\n' ' ')"
expected="MotiveBox GridBox ColorSelectBox RedEyeBox FilterBox PaintBox GraphikBox RotationBox CorrectionBox BlendBox EffectBox ImageInfo "
if [ "$sections" != "$expected" ]; then
    echo "window section holds: $sections"
    exit 1
fi
# No tool panel was shown, so none records a position: at the next start
# each opens where the window system puts it, not in the screen corner.
if [ -e "$HOME/.Tessel.rc" ] && grep -q 'Position=' "$HOME/.Tessel.rc"; then
    echo "panels never shown recorded positions:"
    cat "$HOME/.Tessel.rc"
    exit 1
fi

echo "== tessel out.tessel"
run TESSEL_TEST_SCREENSHOT="$work/shot2.png" TESSEL_TEST_CLOSE=1 "$tessel" "$work/out.tessel"
"$picture" compare "$work/photo.png" "$work/shot2.png"

# A picture the program does not read must not look as if it had opened:
# the user is told on the standard error stream.
echo "== tessel photo16.png (16-bit samples)"
"$picture" make16 "$work/photo16.png"
run TESSEL_TEST_CLOSE=1 "$tessel" "$work/photo16.png" 2>"$work/stderr16"
if ! grep -q "cannot load .*photo16.png" "$work/stderr16"; then
    echo "no message about the picture that did not load:"
    cat "$work/stderr16"
    exit 1
fi
echo "end-to-end: passed"
