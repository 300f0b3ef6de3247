#!/bin/sh
# Packs square PNG images into one Windows .ico file, each kept as PNG (which Windows reads from
# Vista on). Usage: png-to-ico.sh out.ico image.png...
set -eu
out=$1; shift

# Writes the value $1 as $2 little-endian bytes.
le() {
    value=$1; count=$2
    while [ "$count" -gt 0 ]; do
        printf "\\$(printf '%03o' $((value % 256)))"
        value=$((value / 256)); count=$((count - 1))
    done
}
# A big-endian 32-bit number at byte offset $2 of file $1.
be32() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

tmp=$out.tmp
{
    le 0 2; le 1 2; le $# 2
    offset=$((6 + 16 * $#))
    for png in "$@"; do
        width=$(be32 "$png" 16); height=$(be32 "$png" 20)
        size=$(wc -c <"$png")
        # A side of 256 is written as 0.
        le $((width % 256)) 1; le $((height % 256)) 1; le 0 1; le 0 1
        le 1 2; le 32 2; le "$size" 4; le "$offset" 4
        offset=$((offset + size))
    done
    cat "$@"
} >"$tmp"
mv "$tmp" "$out"
