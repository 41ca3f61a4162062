#!/bin/sh
# Writes ICON: an icon file holding the 64x64 PNG picture PNG as it is
# (an icon file may hold PNG pictures).
#   sh windows/make-icon.sh PNG ICON
set -eu
png="$1"
icon="$2"

# A number as `count` little-endian bytes, in printf's octal escapes.
little_endian()
{
    value="$1"
    count="$2"
    escapes=""
    while [ "$count" -gt 0 ]; do
        escapes="$escapes\\$(printf '%03o' $((value % 256)))"
        value=$((value / 256))
        count=$((count - 1))
    done
    printf "%s" "$escapes"
}

size="$(wc -c <"$png" | tr -d ' ')"
{
    # reserved, type 1 (icon), one picture: 64x64, no palette, 1 plane, 32
    # bits, then its size and where it starts (after these 22 bytes)
    # shellcheck disable=SC2059
    printf "\\000\\000\\001\\000\\001\\000\\100\\100\\000\\000\\001\\000\\040\\000$(little_endian "$size" 4)$(little_endian 22 4)"
    cat "$png"
} >"$icon.part"
mv "$icon.part" "$icon"
