#!/bin/sh
# A subsystem's tests are one program, and CTest runs each file's tests by
# the names of their suites, read from the file. A test those names miss
# (a suite declared some other way) would never run: every suite the
# program lists must be one of them.
#   EveryTestRuns.sh <program> <suite>...
set -eu
program="$1"; shift
listed=$("$program" --gtest_list_tests | sed -n 's/^\([A-Za-z0-9_]*\)\.$/\1/p' | sort -u)
[ -n "$listed" ] || { echo "$program lists no tests"; exit 1; }
status=0
for suite in $listed; do
    found=no
    for known in "$@"; do [ "$suite" = "$known" ] && found=yes && break; done
    [ $found = yes ] || { echo "suite $suite of $program is run by no test file"; status=1; }
done
exit $status
