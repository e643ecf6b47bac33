#!/bin/sh
# Runs a test program in its own X server; the screenshots it takes stay in
# the directory given after it, if any, for a look. One that never ends is stopped
# before the suite's timeout and the test fails saying so.
set -eu
supp="$(cd "$(dirname "$0")/../.." && pwd)/lsan.supp"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
# No session bus: Qt's accessibility bridge fails to reach one at once
# instead of starting dbus-launch.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/dev/null/no-bus"
# The program ends only once Qt's D-Bus thread has (ThreadDataAtExit.cpp).
preload="${LD_PRELOAD:-}"
if [ -n "${TESSEL_X_PRELOAD:-}" ]; then
    preload="$TESSEL_X_PRELOAD${preload:+:$preload}"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
fi
[ $# -lt 2 ] || mkdir -p "$2"
# A start of the application object cleans the system's temporary
# directory: the program gets one of its own.
TMPDIR="$(mktemp -d)"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
status=0
"$(dirname "$0")/InOwnX.sh" \
    env QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=1 ${preload:+"LD_PRELOAD=$preload"} \
    timeout 500 "$@" || status=$?
if [ $status -eq 124 ]; then
    echo "$(basename "$1") did not end within 500 s"
fi
exit $status
