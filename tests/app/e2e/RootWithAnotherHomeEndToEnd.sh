#!/bin/sh
# Root started with HOME naming a home that is not its own, as after
# "sudo -E" or "su -m", run by the program as it ships judges it: by root's
# entry in the password file (the other end-to-end tests' program takes
# every HOME for root's own). Each run has a mount namespace of its own in
# which a copy of the password file is bound over it, its root entry naming
# a folder of the test's: nothing real is touched, and the build tree stays
# in sight wherever it lies.
# - HOME a user's home (its owner another user), or a folder of root's that
#   its entry does not name: the window "Tessel: notices" says, once, that
#   Tessel runs as root with the home of another user, makes, changes and
#   removes nothing there, and that its temporary files go to a directory of
#   its own in the system's temporary directory, which it holds and removes
#   at its end. Nothing in that home changes, not even the user's settings
#   or a crashed run's autosave there, and nothing is written in root's own.
# - HOME root's own home: no notice; the run works in its .tessel there.
set -eu
tessel="$1"
if [ "$(id -u)" != 0 ]; then
    echo "skipped: only root has a rule for the home of another user"
    exit 77
fi
. "$(dirname "$0")/UnderX.sh"
# As /tmp, which the system empties: sticky and writable by all.
chmod 1777 "$TMPDIR"
. "$(dirname "$0")/RequestsUnderX.sh"

root_home="$work/root-home"
mkdir -m 0700 "$root_home"
awk -F: -v OFS=: -v home="$root_home" '$3 == 0 { $6 = home } { print }' /etc/passwd >"$work/passwd"
# Run by "unshare --mount" with the copy and a command: in the fresh mount
# namespace root's entry names $root_home, then the command runs there, in
# the same process.
bind_entry='mount --bind "$0" /etc/passwd && exec "$@"'
seen="$(unshare --mount --propagation private sh -c "$bind_entry" "$work/passwd" getent passwd 0 2>&1 | cut -d: -f6)" || true
if [ "$seen" != "$root_home" ]; then
    echo "skipped: no copy of the password file can be bound over it in a mount namespace here ($seen)"
    exit 77
fi

# Starts the program with HOME and the request directory; $program is the
# deadline's process in the namespace, which ends with the program.
start_with_entry() { # home, request directory
    requests="$2"
    mkdir -p "$requests"
    HOME="$1" TESSEL_TEST_REQUESTS="$requests" unshare --mount --propagation private sh -c "$bind_entry" \
        "$work/passwd" timeout 300 "$tessel" 2>"$requests.err" &
    program=$!
    wait_for '[ -e "$requests/places" ] || ! kill -0 "$program" 2>/dev/null' "the main window's drawing"
    [ -e "$requests/places" ] || fail "the program ended before its window was drawn: $(cat "$requests.err")"
}

# Every name, owner, size, mode and change time in a tree: anything made,
# written, moved or removed there changes it.
tree_state() { # folder
    find "$1" -printf '%P %U %s %m %T@ %C@\n' | sort
}

for kind in user root-owned; do
    home="$work/home-$kind"
    echo "== HOME $kind: $home"
    mkdir -p "$home/.tessel/Autosave"
    printf 'Keep=1\n' >"$home/.Tessel.rc"
    printf 'a crashed run of the user' >"$home/.tessel/Autosave/0000000100000002-20260101_120000.tessel"
    [ "$kind" = root-owned ] || chown -R 4321:4321 "$home"
    tree_state "$home" >"$work/home-before"
    tree_state "$root_home" >"$work/root-before"
    start_with_entry "$home" "$work/requests-$kind"
    # What the start told is there once its window is drawn.
    request "told $work/told"
    [ "$(grep -c 'of another user' "$work/told")" = 1 ] || fail "not told once of another user's home: $(cat "$work/told")"
    wait_window '^Tessel: notices$' >/dev/null
    rm -f "$work/said"
    request "texts $work/said Tessel: notices"
    [ -e "$work/said" ] || fail "the program has no window \"Tessel: notices\""
    set -- "$TMPDIR"/tessel-*
    [ $# -eq 1 ] && [ -d "$1" ] || fail "not one directory of the run's own in $TMPDIR: $*"
    own="$1"
    said="$(tr '\n' ' ' <"$work/said")"
    for part in "Tessel runs as root with the home directory $home of another user: it makes, changes and removes nothing there." \
        "its temporary files go to $own, which does not survive a restart of the machine"; do
        case "$said" in
            *"$part"*) ;;
            *) fail "the window does not say: $part; it says: $said" ;;
        esac
    done
    echo "the window says: $said"
    set -- $(xdotool search --onlyvisible --name '^Tessel: notices$' 2>/dev/null || true)
    [ $# -eq 1 ] || fail "$# windows \"Tessel: notices\" are on the screen"
    ! flock -x -n "$own/.tessel-run.lock" true || fail "the run holds no lock on $own"
    request close
    wait_exit
    [ ! -e "$own" ] || fail "the run's own directory stays after its end: $(ls -A "$own")"
    tree_state "$home" | diff "$work/home-before" - >&2 || fail "the run changed the home of another user"
    tree_state "$root_home" | diff "$work/root-before" - >&2 || fail "the run wrote in root's own home"
done

echo "== HOME root's own home"
start_with_entry "$root_home" "$work/requests-own"
request "told $work/told"
[ ! -s "$work/told" ] || fail "the start with root's own home told: $(cat "$work/told")"
! xdotool search --onlyvisible --name '^Tessel: notices$' >/dev/null 2>&1 || fail "a window \"Tessel: notices\" is on the screen"
[ -f "$root_home/.tessel/.tessel-run.lock" ] || fail "the run does not work in $root_home/.tessel: $(ls -A "$root_home")"
! flock -x -n "$root_home/.tessel/.tessel-run.lock" true || fail "the run holds no lock on $root_home/.tessel"
! ls -d "$TMPDIR"/tessel-* >/dev/null 2>&1 || fail "the run made a directory of its own: $(ls -d "$TMPDIR"/tessel-*)"
request close
wait_exit
echo "root with another home end-to-end: passed"
