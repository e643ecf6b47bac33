#!/usr/bin/env bash
# Writes the seeds of DocumentTarFuzz from the document seeds FuzzSeeds wrote:
#   fuzz/tools/TarSeeds.sh <fuzz/corpus directory>
# The documents uncompressed (not the one with a thumbnail, whose pixels
# would take most of the mutations), then a small document packed by the
# system tar in each form it writes: pax extended and global headers, GNU
# long names and long links, "./" names, sparse members in GNU's header
# form and in pax 0.0, 0.1 and 1.0, ustar and v7. Its members are a
# picture, the control file declaring it, a thumbnail that ends in a hole
# and a link to a long name. Times and owners are fixed, so the seeds come
# out the same each time but for the process number in the names tar gives
# pax 0.1 and 1.0 sparse members.
set -euo pipefail
corpus="$1"
out="$corpus/DocumentTarFuzz"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for seed in masks-and-info motive; do
  gzip -dc "$corpus/DocumentFuzz/$seed.tessel" > "$out/own-$seed.tar"
done

members="$work/members"
mkdir "$members"
# The 5 x 4 picture of the motive document, alone.
tar --extract --gzip --file "$corpus/DocumentFuzz/motive.tessel" --directory "$members" FILE00000000
printf 'MainImage=PixelBuffer{\n Width=5\n Height=4\n Depth=32\n Filename=FILE00000000\n }\n' > "$members/ControlFile"
# The picture is a thumbnail too.
cp "$members/FILE00000000" "$members/Icon.tif"
ln -s "$(printf 'target%.0s' {1..20})" "$members/link"
names=(ControlFile FILE00000000 Icon.tif)
# "./" fifty times makes a name longer than the header holds.
long="s,^,$(printf './%.0s' {1..50}),"

pack() { # seed name, tar options and names...
  local seed="$1"
  shift
  tar --create --file "$out/$seed.tar" --directory "$members" --blocking-factor=1 --owner=0 --group=0 \
    --numeric-owner --mtime=@0 "$@"
}
posix=(--format=posix --pax-option=delete=atime,delete=ctime)
pack pax "${posix[@]}" --pax-option=globexthdr.name=GlobalHead,globexthdr.mtime=0,comment=seed -- "${names[@]}" link
pack pax-long-names "${posix[@]}" --transform="$long" -- "${names[@]}" link
pack gnu-long-names --format=gnu --transform="$long" -- "${names[@]}" link
pack dot-names --format=ustar --exclude=./link -- .
pack v7 --format=v7 -- "${names[@]}"
# For the sparse forms the thumbnail ends in a hole.
truncate --size 8192 "$members/Icon.tif"
pack oldgnu-sparse --format=oldgnu --sparse -- "${names[@]}"
pack gnu-sparse --format=gnu --sparse -- "${names[@]}"
for version in 0.0 0.1 1.0; do
  pack "pax-sparse-$version" "${posix[@]}" --sparse --sparse-version="$version" -- "${names[@]}"
done
