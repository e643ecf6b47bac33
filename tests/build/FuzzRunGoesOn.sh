#!/bin/sh
# "tools/dev fuzz" runs a target its whole time past inputs over the run's
# limits and keeps them in its findings; one in step with the picture it
# decodes is listed for a look, one out of step fails the command, and so
# does a crash, its input kept. Run on a stand-in harness (FuzzOutcomes.cpp)
# in a tree of its own.
#   FuzzRunGoesOn.sh <source tree> <clang++>
set -eu
source="$1"
cxx="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools" "$work/tests" "$work/fuzz/corpus/OutcomeFuzz" "$work/build-fuzz/fuzz"
ln -s "$source/tools/dev" "$work/tools/dev"
ln -s "$source/tests/lsan.supp" "$work/tests/lsan.supp"
"$cxx" -g -O1 -fsanitize=fuzzer,address "$source/tests/build/FuzzOutcomes.cpp" -o "$work/build-fuzz/fuzz/OutcomeFuzz"
# Every mutation that lengthens it has the outcome asked for.
printf '!!' >"$work/fuzz/corpus/OutcomeFuzz/seed"
findings="$work/build-fuzz/findings/OutcomeFuzz"
log="$work/build-fuzz/logs/OutcomeFuzz.log"

for outcome in picture nothing crash; do
    rm -rf "$work/build-fuzz/findings" "$work/build-fuzz/corpus" "$work/build-fuzz/logs"
    out="$work/$outcome.out"
    status=0
    FUZZ_OUTCOME=$outcome FUZZ_BUILT=1 "$work/tools/dev" fuzz OutcomeFuzz 10 >"$out" 2>&1 || status=$?
    report() {
        echo "$outcome: $1 (status $status)"
        cat "$out"
        tail -n 20 "$log" 2>/dev/null
        exit 1
    }
    case $outcome in
        picture | nothing)
            grep -q '^INFO: fuzzed for' "$log" || report "the run ended before its time"
            # (The kept input is what shows it was met: on a loaded machine the
            # run's last statistics may come before its job's end.)
            ls "$findings" | grep -q '^oom-' || report "no input over the limit was kept" ;;
        crash)
            ls "$findings" | grep -q '^crash-' || report "the crashing input was not kept" ;;
    esac
    case $outcome in
        picture)
            [ $status -eq 0 ] || report "an input in step with its picture failed the run"
            grep -q '^OutcomeFuzz kept for a look' "$out" || report "the input in step is not listed for a look"
            ! grep -q '^OutcomeFuzz found' "$out" || report "the input in step is listed as a fault" ;;
        nothing)
            [ $status -eq 1 ] || report "an input out of step with what it decodes did not fail the run"
            grep -q 'oom-.*out of step' "$out" || report "the input out of step is not listed as a fault" ;;
        crash)
            [ $status -eq 1 ] || report "a crash did not fail the run"
            sed -n '/^OutcomeFuzz found/,$p' "$out" | grep -q '/crash-' || report "the crash is not listed" ;;
    esac
    echo "$outcome: as expected"
done
