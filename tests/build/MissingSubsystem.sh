#!/bin/sh
# Configures a copy of the tree that lacks one subsystem's folder (or its
# tests' folder): the configuration must fail and name what is missing, so
# that a partial checkout never builds a program without it.
set -eu
source="$1"
cmake="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for missing in src/view tests/widgets; do
    tree="$work/$(echo "$missing" | tr / _)"
    mkdir -p "$tree/src" "$tree/tests"
    for entry in CMakeLists.txt data bench tools; do
        ln -s "$source/$entry" "$tree/$entry"
    done
    for entry in "$source"/src/* "$source"/tests/*; do
        relative="${entry#"$source"/}"
        [ "$relative" = "$missing" ] || ln -s "$entry" "$tree/$relative"
    done
    if "$cmake" -S "$tree" -B "$tree/build" -G Ninja >"$tree/log" 2>&1; then
        echo "the tree without $missing was configured"
        exit 1
    fi
    if ! grep -q "$(basename "$missing")" "$tree/log"; then
        echo "the failure without $missing does not name it:"
        cat "$tree/log"
        exit 1
    fi
    echo "without $missing: configuration fails"
done
