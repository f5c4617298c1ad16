#!/usr/bin/env bash
# Peak memory of redacting one huge picture: OstrelTools against libvips
# doing a comparable fill, in one run, on the same generated file.
#
#   bench/redact_memory.sh [SIDE]
#
# Generates a SIDE × SIDE PNG (default 16000 × 16000, 256 megapixels: under
# a megabyte of file, about 770 MB of decoded RGB), then hides one box of
# 30 % × 30 % of it three ways:
#   - ostrel-action run tools.image.redact, style black;
#   - the same, style pixelate;
#   - `vips insert` of a black box of the same size into the picture, written
#     as PNG (the fill libvips itself would do, streaming);
# and prints wall time and peak resident memory of each, and the ratio of our
# peak to vips' (ours ÷ vips). Set OSTREL_ACTION to the tool's path if it is
# not in build/default.
set -euo pipefail

. "$(dirname "$0")/peakbench.sh"
mkdir -p "$work/ours-black" "$work/ours-pixelate"

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo); $(uptime | sed 's/.*load/load/')"
echo "generating a ${side}x${side} PNG ..."
# Dark ground with lines of light words across it: something to hide, and a
# file that stays small.
vips text "$work/words.v" "Name Surname, 12 Example Street, account 0123456789" --width $((side / 2)) --dpi 1200
vips black "$work/ground.v" "$side" "$side" --bands 3
vips insert "$work/ground.v" "$work/words.v" "$work/picture.v" $((side / 8)) $((side / 5))
vips copy "$work/picture.v" "$work/big.png" --interpretation srgb
rm -f "$work"/*.v
echo "file: $(stat -c %s "$work/big.png") bytes"

# The box: x, y, w, h of 0.1, 0.1, 0.3, 0.3 in pixels, as the editor gives it.
left=$(awk -v s="$side" 'BEGIN { printf "%d", s * 0.1 + 0.5 }')
size=$(awk -v s="$side" 'BEGIN { printf "%d", s * 0.3 + 0.5 }')
rect=0.10000,0.10000,0.30000,0.30000

measure() { # log, command...: prints "seconds peak_kib"
    local log=$work/$1.time
    shift
    /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
    cat "$log"
}
row() { printf '%-44s %9.2f %9.0f\n' "$1" "$2" "$(($3 / 1024))"; }

read -r black black_kib < <(measure black "$tool" run tools.image.redact --option "rects=$rect" \
    --option style=black --out "$work/ours-black" "$work/big.png")
read -r pixel pixel_kib < <(measure pixel "$tool" run tools.image.redact --option "rects=$rect" \
    --option style=pixelate --out "$work/ours-pixelate" "$work/big.png")
vips black "$work/box.v" "$size" "$size" --bands 3
read -r vips_s vips_kib < <(measure vips vips insert "$work/big.png" "$work/box.v" "$work/vips.png" "$left" "$left")

printf '\n%-44s %9s %9s\n' "Redact one box of ${side}x${side}" "seconds" "peak MiB"
row "ostrel-action tools.image.redact (black)" "$black" "$black_kib"
row "ostrel-action tools.image.redact (pixelate)" "$pixel" "$pixel_kib"
row "vips insert (black box), PNG out" "$vips_s" "$vips_kib"
awk -v b="$black_kib" -v p="$pixel_kib" -v v="$vips_kib" 'BEGIN {
    printf "peak memory ostrel / vips: black %.2fx   pixelate %.2fx\n", b / v, p / v }'
