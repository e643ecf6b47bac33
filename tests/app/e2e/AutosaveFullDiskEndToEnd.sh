#!/bin/sh
# An autosave that meets a full disk: the autosave before it stays as it
# was, the failure is said on the standard error stream, and once there is
# room again the next autosave goes through. The disk is a small tmpfs over
# the autosave folder; where mounting is not allowed, a file size limit put
# on the running program (its writes then fail with EFBIG instead of
# ENOSPC) stands in for it.
set -eu
tessel="$1"
. "$(dirname "$0")/UnderX.sh"

dir="$HOME/.tessel/Autosave"
mkdir -p "$dir"
chmod 700 "$HOME/.tessel" "$dir"
mounted=
# AUTOSAVE_DISK=limit takes the stand-in even where mounting works.
if [ "${AUTOSAVE_DISK:-}" != limit ] && mount -t tmpfs -o size=6m,mode=0700 tmpfs "$dir" 2>/dev/null; then
    how=tmpfs
    mounted="$dir"
elif command -v prlimit >/dev/null 2>&1; then
    how=limit
else
    echo "skipped: no tmpfs can be mounted here and prlimit is missing"
    exit 77
fi
trap 'kill "${program:-}" 2>/dev/null || true; [ -z "$mounted" ] || umount "$mounted"; rm -rf "$work"' EXIT
echo "== the disk fills up ($how)"

documents() {
    ls "$dir" | grep '\.tessel$' || true
}

log="$work/save.log"
step="$work/step"
# Ignored, the signal of a too large file leaves the write failing instead.
trap '' XFSZ
TESSEL_TEST_AUTOSAVE_LOG="$log" TESSEL_TEST_AUTOSAVE_LOOP=800x600 TESSEL_TEST_AUTOSAVE_STEP="$step" \
    "$tessel" 2>"$work/stderr" &
program=$!
touch "$step"
wait_for "grep -qs '^finished 1 ' '$log'" "the first autosave"
grep -q '^finished 1 ok ' "$log" || fail "the first autosave failed: $(cat "$work/stderr")"
first="$(documents)"
[ -n "$first" ] || fail "no document after the first autosave"
sum="$(md5sum < "$dir/$first")"

if [ $how = tmpfs ]; then
    dd if=/dev/zero of="$dir/filler" bs=64k 2>/dev/null || true
else
    prlimit --pid "$program" --fsize=4096:
fi
touch "$step"
wait_for "grep -q '^finished 2 ' '$log'" "the second autosave to end"
grep -q '^finished 2 failed ' "$log" || fail "the autosave on a full disk was reported as written"
grep -q "the autosave .* could not be written.*the earlier autosaves are kept" "$work/stderr" \
    || fail "nothing said on the standard error stream: $(cat "$work/stderr")"
[ "$(documents)" = "$first" ] || fail "the autosaves changed: $(ls -a "$dir")"
[ "$(md5sum < "$dir/$first")" = "$sum" ] || fail "the earlier autosave was changed"
[ -z "$(find "$dir" -maxdepth 1 -name '.*' -type f)" ] || fail "a half-written file was left: $(ls -a "$dir")"

echo "== room again"
if [ $how = tmpfs ]; then
    rm -f "$dir/filler"
else
    prlimit --pid "$program" --fsize=unlimited:
fi
touch "$step"
wait_for "grep -q '^finished 3 ' '$log'" "the third autosave to end"
grep -q '^finished 3 ok ' "$log" || fail "the autosave failed with room on the disk: $(cat "$work/stderr")"
[ "$(documents | wc -l)" -eq 2 ] || fail "not two autosaves: $(documents)"
[ "$(md5sum < "$dir/$first")" = "$sum" ] || fail "the earlier autosave was changed"
kill "$program"
wait "$program" 2>/dev/null || true
program=
echo "autosave full disk end-to-end: passed"
