#!/bin/sh
# Runs the key test program in its own X server.
set -eu
supp="$(cd "$(dirname "$0")/../.." && pwd)/lsan.supp"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0:fast_unwind_on_malloc=0"
status=0
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    env QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=1 timeout 90 "$1" || status=$?
if [ $status -eq 124 ]; then
    echo "the key test did not end within 90 s"
fi
exit $status
