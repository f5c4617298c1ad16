#!/usr/bin/env bash
# Peak memory of every picture action on one huge picture, against what the
# memory budget admits its work with, and against libvips doing the same job
# where it has one, in one run on the same generated file.
#
#   bench/image_memory.sh [SIDE]
#
# Generates a SIDE × SIDE PNG (default 16000 × 16000: 256 megapixels, about
# 770 MB of decoded RGB) of colour gradients with lines of words across it,
# then runs each picture action on it through ostrel-action, one at a time:
# conversions (JPEG, TIFF, WebP, GIF, BMP, ICO, PDF; HEIC and AVIF, which take
# minutes and several GB, only with OSTREL_BENCH_SLOW=1), compression
# (balanced and lossless), resize, rotate, crop, watermark (corner and
# tiled), grayscale, background, redact (black and pixelated), annotate and
# metadata stripping. For each it prints wall time, peak resident memory, the
# charge (`ostrel-action charge`: what the budget admits the work with),
# peak ÷ charge (at most 1.5 each), and, where libvips does the same job, its
# peak and ours ÷ vips'. An action whose charge is more than the memory
# available at its turn is skipped and said so. Set OSTREL_ACTION to the
# tool's path if it is not in build/default.
set -euo pipefail

. "$(dirname "$0")/peakbench.sh"
export TMPDIR=$work
mkdir -p "$work/out"

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo); $(uptime | sed 's/.*load/load/')"
echo "generating a ${side}x${side} PNG ..."
# Gradients in every channel (nothing a palette or a run length makes
# trivial) under light words: a file of some megabytes.
vips xyz "$work/xy.v" "$side" "$side"
vips extract_band "$work/xy.v" "$work/x.v" 0
vips extract_band "$work/xy.v" "$work/y.v" 1
step=$(awk -v s="$side" 'BEGIN { printf "%.8f", 255 / s }')
vips linear "$work/x.v" "$work/r.v" "$step" 0 --uchar
vips linear "$work/y.v" "$work/g.v" "$step" 0 --uchar
vips add "$work/x.v" "$work/y.v" "$work/s.v"
vips linear "$work/s.v" "$work/b.v" "$(awk -v s="$step" 'BEGIN { printf "%.8f", s / 2 }')" 0 --uchar
vips bandjoin "$work/r.v $work/g.v $work/b.v" "$work/ground.v"
vips text "$work/words.v" "Name Surname, 12 Example Street, account 0123456789" --width $((side / 2)) --dpi 1200
vips linear "$work/words.v" "$work/light.v" 1 0 --uchar
vips bandjoin "$work/light.v $work/light.v $work/light.v" "$work/ink.v"
vips insert "$work/ground.v" "$work/ink.v" "$work/picture.v" $((side / 8)) $((side / 5))
vips copy "$work/picture.v" "$work/big.png" --interpretation srgb
rm -f "$work"/*.v
echo "file: $(stat -c %s "$work/big.png") bytes"

available_kib() { awk '/MemAvailable/ { print $2 }' /proc/meminfo; }
measure() { # log, command...: prints "seconds peak_kib"
    local log=$work/$1.time
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    if ! /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null 2>"$work/err"; then
        echo "failed: $* ($(head -c 200 "$work/err"))" >&2
        exit 1
    fi
    tail -1 "$log"
}

printf '\n%-30s %8s %9s %9s %6s %9s %7s\n' "${side}x${side} PNG" seconds "peak MiB" "charge" "/charge" "vips MiB" "/vips"
worst=0
# row LABEL "VIPS COMMAND or -" ACTION_ID [OPTION]...
row() {
    local label=$1 peer=$2 id=$3
    shift 3
    local options=()
    for option in "$@"; do options+=(--option "$option"); done
    local charge
    charge=$("$tool" charge "$id" "${options[@]}" "$work/big.png" 2>/dev/null | cut -f1)
    if [ $((charge / 1024)) -gt "$(available_kib)" ]; then
        printf '%-30s skipped: charged %d MiB, %d MiB available\n' "$label" $((charge / 1048576)) $(($(available_kib) / 1024))
        return
    fi
    local seconds kib
    read -r seconds kib < <(measure "$id" "$tool" run "$id" "${options[@]}" --out "$work/out" "$work/big.png")
    local vips_kib=""
    if [ "$peer" != - ]; then
        # shellcheck disable=SC2086 # the peer's command is words on purpose
        read -r _ vips_kib < <(measure "vips-$id" $peer)
    fi
    awk -v l="$label" -v s="$seconds" -v k="$kib" -v c="$charge" -v v="$vips_kib" 'BEGIN {
        line = sprintf("%-30s %8.1f %9.0f %9.0f", l, s, k / 1024, c / 1048576)
        line = line (c > 0 ? sprintf(" %6.2f", k * 1024 / c) : sprintf(" %6s", "-"))
        if (v != "") line = line sprintf(" %9.0f %7.2f", v / 1024, k / v)
        print line
    }'
    if [ "$charge" -gt 0 ]; then
        worst=$(awk -v w="$worst" -v k="$kib" -v c="$charge" 'BEGIN { r = k * 1024 / c; print (r > w ? r : w) }')
    fi
}

out=$work/out
big=$work/big.png
row "convert to JPEG" "vips copy $big $out/v.jpg[Q=90]" convert.image.jpeg
row "convert to TIFF" "vips copy $big $out/v.tif[compression=lzw]" convert.image.tiff
row "convert to WebP (lossless)" "vips copy $big $out/v.webp[lossless,effort=0]" convert.image.webp
row "convert to GIF" "vips copy $big $out/v.gif" convert.image.gif
row "convert to BMP" - convert.image.bmp
row "convert to ICO" - convert.image.ico
row "convert to PDF" - convert.image.pdf
if [ "${OSTREL_BENCH_SLOW:-0}" = 1 ]; then
    row "convert to HEIC" "vips copy $big $out/v.heic[Q=90,compression=hevc]" convert.image.heic
    row "convert to AVIF" "vips copy $big $out/v.avif[Q=90]" convert.image.avif
fi
row "compress (256-colour PNG)" "vips copy $big $out/v.png[palette]" tools.compress
row "compress (lossless)" "vips copy $big $out/v.png" tools.compress level=lossless
row "resize 50%" "vips resize $big $out/v.png 0.5" tools.image.resize
row "rotate 90°" "vips rot $big $out/v.png d90" tools.image.rotate
row "crop" "vips crop $big $out/v.png $((side / 10)) $((side / 10)) $((side / 2)) $((side / 2))" \
    tools.image.crop rect=0.10000,0.10000,0.50000,0.50000
row "watermark (corner)" - tools.image.watermark
row "watermark (tiled)" - tools.image.watermark position=tile
row "grayscale" "vips colourspace $big $out/v.png b-w" tools.image.grayscale
row "background (1% margin)" "vips embed $big $out/v.png $((side / 100)) $((side / 100)) $((side + side / 50)) $((side + side / 50)) --extend white" \
    tools.image.background padding=1
row "redact (black)" - tools.image.redact rects=0.10000,0.10000,0.30000,0.30000 style=black
row "redact (pixelate)" - tools.image.redact rects=0.10000,0.10000,0.30000,0.30000 style=pixelate
row "annotate" - tools.image.annotate \
    'shapes=[{"kind":"rect","points":[[0.1,0.1],[0.5,0.5]],"color":"#E53935","width":0.01},{"kind":"text","points":[[0.2,0.6]],"color":"#FFFFFF","width":0.01,"text":"Checked"}]'
row "metadata strip" "vips copy $big $out/v.png[strip]" tools.metadata.strip
echo
echo "largest peak / charge: $worst (a charge of 0: the file is copied without decoding)"
