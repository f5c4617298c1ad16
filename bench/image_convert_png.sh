#!/usr/bin/env bash
# JPEG to PNG: OstrelTools against libvips and ImageMagick, in one run.
#
#   bench/image_convert_png.sh [COUNT] [WIDTH] [HEIGHT]
#
# Generates COUNT photo-like JPEGs (default 50 of 4000 × 3000, 12 MP) and
# converts them all to PNG three ways, at the same zlib level (6):
#   - ostrel-action run convert.image.png (one run, as the wheel would)
#   - `vips copy` run in parallel over all cores (xargs -P)
#   - ImageMagick's mogrify
# and prints the wall time of each, our time over each peer's (below 1: we are
# faster) and the inverse, and the peak resident memory (for xargs: of the
# largest single vips process).
# Set OSTREL_ACTION to the tool's path if it is not in build/default, and
# OSTREL_BENCH_MAGICK=0 to leave out mogrify (single-threaded: over three
# minutes a run).
set -euo pipefail
. "$(dirname "$0")/photos.sh"

count=${1:-50}
width=${2:-4000}
height=${3:-3000}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${OSTREL_ACTION:-$root/build/default/tools/ostrel-action/ostrel-action}
cores=$(nproc)
magick_too=${OSTREL_BENCH_MAGICK:-1}
needs="vips /usr/bin/time"
[ "$magick_too" = 0 ] || needs="$needs mogrify"
for need in $needs; do
    command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/src" "$work/ostrel" "$work/vips" "$work/magick"

echo "generating $count JPEGs of ${width}x${height} on $cores cores ..."
make_photos "$work" "$count" "$width" "$height" 90

measure() { # label, command...: prints "seconds peak_kib"
    local label=$1; shift
    local log=$work/$label.time
    /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
    cat "$log"
}

sync
read -r ours ours_kib < <(measure ostrel "$tool" run convert.image.png --out "$work/ostrel" "$work"/src/*.jpg)
read -r par par_kib < <(measure vips sh -c \
    "ls '$work'/src/*.jpg | xargs -P $cores -I{} sh -c 'vips copy \"\$0\" \"$work/vips/\$(basename \"\$0\" .jpg).png[compression=6]\"' {}")
magick=0 magick_kib=0
if [ "$magick_too" != 0 ]; then
    read -r magick magick_kib < <(measure magick mogrify -path "$work/magick" -format png \
        -define png:compression-level=6 "$work"/src/*.jpg)
fi

made=$(ls "$work/ostrel"/*.png | wc -l)
[ "$made" -eq "$count" ] || { echo "ostrel-action wrote $made of $count PNGs" >&2; exit 1; }

printf '\n%-34s %9s %12s\n' "JPEG -> PNG, $count x ${width}x${height}" "seconds" "peak MiB"
printf '%-34s %9.2f %12.0f\n' "ostrel-action convert.image.png" "$ours" "$((ours_kib / 1024))"
printf '%-34s %9.2f %12.0f\n' "vips copy, xargs -P $cores" "$par" "$((par_kib / 1024))"
[ "$magick_too" = 0 ] || printf '%-34s %9.2f %12.0f\n' "mogrify" "$magick" "$((magick_kib / 1024))"
echo
echo "machine: $cores cores; $(uptime | sed 's/.*load/load/')"
awk -v o="$ours" -v v="$par" -v m="$magick" 'BEGIN {
    printf "ostrel / vips (parallel): %.2f   (goal: at most 0.8)\n", o / v
    if (m > 0) printf "ostrel / mogrify:         %.2f   (goal: at most 0.2)\n", o / m
    printf "vips (parallel) / ostrel: %.2fx\n", v / o
    if (m > 0) printf "mogrify / ostrel:         %.2fx\n", m / o
}'
