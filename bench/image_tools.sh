#!/usr/bin/env bash
# Compression and resizing: OstrelTools against libvips, ImageMagick and
# qpdf, in one run, on the same generated files.
#
#   bench/image_tools.sh [COUNT] [WIDTH] [HEIGHT]
#
# Generates COUNT photo-like JPEGs (default 30 of 4000 × 3000, stored at
# quality 95) and one PDF of COUNT such pages (Flate-coded pictures), then:
#   - JPEG compression (balanced: quality 72): ostrel-action run
#     tools.compress against `vips copy …[Q=72]` over all cores (xargs -P)
#     and ImageMagick's mogrify -quality 72;
#   - resizing to a long edge of 1280: tools.image.resize against
#     `vips thumbnail` (xargs -P) and mogrify -resize;
#   - PDF compression: tools.compress (balanced) against qpdf's lossless
#     rewrite (object streams, recompressed Flate) and Ghostscript's
#     pdfwrite with its "ebook" settings (pictures as JPEG, downsampled),
#     and the quality of both copies' pictures: their mean SSIM (ffmpeg's
#     ssim filter, all three channels) against the source's pictures;
# and prints wall time, peak memory, output sizes, our time over each peer's
# (below 1: we are faster) and the inverse. A peer that is not installed (gs) is said so and its
# row skipped. Set OSTREL_ACTION to the tool's path if it is not in
# build/default.
set -euo pipefail
. "$(dirname "$0")/photos.sh"

count=${1:-30}
width=${2:-4000}
height=${3:-3000}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${OSTREL_ACTION:-$root/build/default/tools/ostrel-action/ostrel-action}
cores=$(nproc)
for need in vips mogrify qpdf /usr/bin/time; do
    command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }
done
have_gs=false
command -v gs >/dev/null && have_gs=true
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$work/src" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "machine: $cores cores; $(uptime | sed 's/.*load/load/')"
echo "generating $count JPEGs of ${width}x${height} on $cores cores ..."
make_photos "$work" "$count" "$width" "$height" 95
# The PDF: pages of the same pictures at 1500 pixels, stored losslessly
# (pictures from PNG files become Flate-coded pages).
mkdir -p "$work/pages"
ls "$work"/src/*.jpg | xargs -P "$cores" -I{} sh -c \
    'vips thumbnail "$0" "$1/pages/$(basename "$0" .jpg).png" 1500' {} "$work"
"$tool" run convert.image.pdf --out "$work" "$work"/pages/*.png >/dev/null
mv "$work"/*-combined.pdf "$work/book.pdf"

measure() { # label, command...: prints "seconds peak_kib"
    local label=$1; shift
    local log=$work/$label.time
    /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
    cat "$log"
}
total() { du -cb "$@" | tail -1 | cut -f1; }
row() { printf '%-44s %9.2f %9.0f %12s\n' "$1" "$2" "$(($3 / 1024))" "$4"; }
header() { printf '\n%-44s %9s %9s %12s\n' "$1" "seconds" "peak MiB" "output B"; }

# 1. JPEG compression at quality 72.
mkdir -p "$work/c-ours" "$work/c-vips" "$work/c-magick"
read -r ours ours_kib < <(measure c-ours "$tool" run tools.compress --option level=balanced \
    --out "$work/c-ours" "$work"/src/*.jpg)
read -r vips_s vips_kib < <(measure c-vips sh -c \
    "ls '$work'/src/*.jpg | xargs -P $cores -I{} sh -c 'vips copy \"\$0\" \"$work/c-vips/\$(basename \"\$0\")[Q=72,optimize-coding]\"' {}")
read -r magick magick_kib < <(measure c-magick mogrify -path "$work/c-magick" -quality 72 "$work"/src/*.jpg)
header "JPEG compression, $count x ${width}x${height}"
row "ostrel-action tools.compress (balanced)" "$ours" "$ours_kib" "$(total "$work"/c-ours/*)"
row "vips copy Q=72, xargs -P $cores" "$vips_s" "$vips_kib" "$(total "$work"/c-vips/*)"
row "mogrify -quality 72" "$magick" "$magick_kib" "$(total "$work"/c-magick/*)"
awk -v o="$ours" -v v="$vips_s" -v m="$magick" 'BEGIN {
    printf "ostrel / vips: %.2f (goal: at most 0.8)   ostrel / mogrify: %.2f\n", o / v, o / m
    printf "vips / ostrel: %.2fx   mogrify / ostrel: %.2fx\n", v / o, m / o }'

# 2. Resize to a long edge of 1280.
mkdir -p "$work/r-ours" "$work/r-vips" "$work/r-magick"
read -r ours ours_kib < <(measure r-ours "$tool" run tools.image.resize --option size=long:1280 \
    --out "$work/r-ours" "$work"/src/*.jpg)
read -r vips_s vips_kib < <(measure r-vips sh -c \
    "ls '$work'/src/*.jpg | xargs -P $cores -I{} sh -c 'vips thumbnail \"\$0\" \"$work/r-vips/\$(basename \"\$0\")[Q=90]\" 1280' {}")
read -r magick magick_kib < <(measure r-magick mogrify -path "$work/r-magick" -resize 1280x1280 -quality 90 \
    "$work"/src/*.jpg)
header "Resize to 1280 px, $count x ${width}x${height}"
row "ostrel-action tools.image.resize" "$ours" "$ours_kib" "$(total "$work"/r-ours/*)"
row "vips thumbnail, xargs -P $cores" "$vips_s" "$vips_kib" "$(total "$work"/r-vips/*)"
row "mogrify -resize" "$magick" "$magick_kib" "$(total "$work"/r-magick/*)"
awk -v o="$ours" -v v="$vips_s" -v m="$magick" 'BEGIN {
    printf "ostrel / vips: %.2f (goal: at most 0.8)   ostrel / mogrify: %.2f\n", o / v, o / m
    printf "vips / ostrel: %.2fx   mogrify / ostrel: %.2fx\n", v / o, m / o }'

# 3. PDF compression, in rounds (OSTREL_BENCH_RUNS, default 3): the tools
# take turns, so a busy moment of the machine falls on all of them alike, and
# each keeps its best time and its largest peak memory.
mkdir -p "$work/p-ours"
better() { # best-so-far "seconds kib", new "seconds kib": fastest time, largest memory
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " ")
        if (a == "") { print b; exit }
        printf "%s %d\n", (y[1] < x[1] ? y[1] : x[1]), (y[2] > x[2] ? y[2] : x[2]) }'
}
best_ours="" best_q="" best_gs=""
for _ in $(seq "${OSTREL_BENCH_RUNS:-3}"); do
    rm -f "$work"/p-ours/*
    best_ours=$(better "$best_ours" "$(measure p-ours "$tool" run tools.compress --option level=balanced \
        --out "$work/p-ours" "$work/book.pdf")")
    best_q=$(better "$best_q" "$(measure p-qpdf qpdf --object-streams=generate --recompress-flate \
        --compression-level=9 "$work/book.pdf" "$work/book-qpdf.pdf")")
    if $have_gs; then
        best_gs=$(better "$best_gs" "$(measure p-gs gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite \
            -dPDFSETTINGS=/ebook -dNumRenderingThreads="$cores" -o "$work/book-gs.pdf" "$work/book.pdf")")
    fi
done
read -r ours ours_kib <<< "$best_ours"
read -r q q_kib <<< "$best_q"
$have_gs && read -r gs_s gs_kib <<< "$best_gs"
header "PDF compression, $count pages ($(total "$work/book.pdf") B)"
row "ostrel-action tools.compress (balanced)" "$ours" "$ours_kib" "$(total "$work"/p-ours/*)"
row "qpdf lossless rewrite" "$q" "$q_kib" "$(total "$work/book-qpdf.pdf")"
if $have_gs; then
    row "gs pdfwrite /ebook" "$gs_s" "$gs_kib" "$(total "$work/book-gs.pdf")"
    awk -v o="$ours" -v q="$q" -v g="$gs_s" -v ob="$(total "$work"/p-ours/*)" -v gb="$(total "$work/book-gs.pdf")" 'BEGIN {
        printf "ostrel / qpdf: %.2f   ostrel / gs: %.2f\n", o / q, o / g
        printf "qpdf / ostrel: %.2fx   gs / ostrel: %.2fx   bytes ostrel / gs: %.3f\n", q / o, g / o, ob / gb }'
else
    echo "gs is not installed: its row is skipped"
    awk -v o="$ours" -v q="$q" 'BEGIN { printf "ostrel / qpdf: %.2f   qpdf / ostrel: %.2fx\n", o / q, q / o }'
fi

# Quality of the compressed pictures: mean SSIM against the source's
# pictures (the first five pages; 1 is identical).
ssim_of() { # PDF: mean SSIM of its first five pictures
    local pdf=$1 dir
    dir=$(mktemp -d "$work/ssim.XXXXXX")
    pdfimages -f 1 -l 5 -all "$pdf" "$dir/p" >/dev/null 2>&1 || true
    local sum=0 n=0 i
    for i in 000 001 002 003 004; do
        [ -f "$work/src-pictures/p-$i.png" ] || continue
        local picture
        picture=$(ls "$dir"/p-"$i".* 2>/dev/null | head -1 || true)
        [ -n "$picture" ] || continue
        local value
        value=$(ffmpeg -nostdin -i "$work/src-pictures/p-$i.png" -i "$picture" -lavfi \
            "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim" -f null - 2>&1 | grep -o 'All:[0-9.]*' | cut -d: -f2 || true)
        [ -n "$value" ] || continue
        sum=$(awk -v s="$sum" -v v="$value" 'BEGIN { print s + v }'); n=$((n + 1))
    done
    awk -v s="$sum" -v n="$n" 'BEGIN { if (n) printf "%.4f", s / n; else printf "n/a" }'
}
if command -v pdfimages >/dev/null && command -v ffmpeg >/dev/null; then
    mkdir -p "$work/src-pictures"
    pdfimages -f 1 -l 5 -png "$work/book.pdf" "$work/src-pictures/p" >/dev/null 2>&1
    line="picture quality (mean SSIM vs source): ostrel $(ssim_of "$work"/p-ours/*.pdf)"
    $have_gs && line="$line   gs $(ssim_of "$work/book-gs.pdf")"
    echo "$line"
else
    echo "pdfimages or ffmpeg is not installed: picture quality not measured"
fi
