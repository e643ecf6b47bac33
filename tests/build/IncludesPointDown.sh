#!/bin/sh
# Each folder of src/ includes only its own headers and those of the folders
# below it (image < paint < view < widgets < app < panels < main): a call
# upward goes through a callback or an interface, never an include.
set -eu
cd "$1/src"
find image paint view widgets app panels main -name '*.h' -o -name '*.cpp' | sort | awk '
    BEGIN {
        n = split("image paint view widgets app panels main", levels, " ")
        for (i = 1; i <= n; i++) rank[levels[i]] = i
    }
    { files[NR] = $0; split($0, parts, "/"); if ($0 ~ /\.h$/) { name = $0; sub(/.*\//, "", name); owner[name] = parts[1] } }
    END {
        status = 0
        for (f = 1; f <= NR; f++) {
            split(files[f], parts, "/")
            while ((getline line < files[f]) > 0) {
                if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
                header = line; sub(/^[^"]*"/, "", header); sub(/".*/, "", header); sub(/.*\//, "", header)
                if ((header in owner) && rank[owner[header]] > rank[parts[1]]) {
                    print files[f] " includes " header " from src/" owner[header] ", above src/" parts[1]
                    status = 1
                }
            }
            close(files[f])
        }
        exit status
    }'
