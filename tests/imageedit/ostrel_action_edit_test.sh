#!/usr/bin/env bash
# Editor-driven and text petals through ostrel-action, as the wheel runs them:
# the editor's answers arrive as options, the text petal reads a picture, and
# background removal cuts out a picture with the installed model.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

vips text "$work/ink.v" "Wheel words" --font "DejaVu Sans 40" --dpi 72 || fail "vips text"
vips invert "$work/ink.v" "$work/paper.v" || fail "vips invert"
vips embed "$work/paper.v" "$work/scan.png" 40 40 600 200 --extend white || fail "vips embed"

out=$("$tool" run tools.image.crop --option rect=0,0,0.5,0.25 "$work/scan.png") || fail "crop should succeed"
[ "$out" = "$work/scan-cropped.png" ] || fail "crop wrote '$out'"
[ "$(vipsheader -f width "$out")x$(vipsheader -f height "$out")" = "300x50" ] || fail "crop size"

"$tool" run tools.image.crop "$work/scan.png" >/dev/null 2>&1; [ $? -eq 1 ] || fail "crop without a rectangle should fail"

out=$("$tool" run tools.ocr.text "$work/scan.png") || fail "OCR should succeed"
[ "$(cat "$work/scan-text.txt")" = "Wheel words" ] || fail "OCR read '$(cat "$work/scan-text.txt")'"

# Background removal with the installed model: a red disc on a grey-green
# texture comes out as portrait-cutout.png, transparent around the disc.
for band in r g b; do
    vips gaussnoise "$work/noise-$band.v" 600 400 --mean 110 --sigma 30 || fail "vips gaussnoise"
done
vips bandjoin "$work/noise-r.v $work/noise-g.v $work/noise-b.v" "$work/noise.v" || fail "vips bandjoin"
vips gaussblur "$work/noise.v" "$work/soft.v" 2 || fail "vips gaussblur"
vips cast "$work/soft.v" "$work/texture.v" uchar || fail "vips cast"
vips draw_circle "$work/texture.v" "210 50 40" 300 200 120 --fill || fail "vips draw_circle"
vips copy "$work/texture.v" "$work/portrait.jpg" --interpretation srgb || fail "vips copy"
"$tool" list "$work/portrait.jpg" | grep -q tools.image.removeBackground || fail "background removal should be offered"
out=$("$tool" run tools.image.removeBackground "$work/portrait.jpg") || fail "background removal should succeed"
[ "$out" = "$work/portrait-cutout.png" ] || fail "background removal wrote '$out'"
[ "$(vipsheader -f width "$out")x$(vipsheader -f height "$out")x$(vipsheader -f bands "$out")" = "600x400x4" ] \
    || fail "cut-out size"
[ "$(vips getpoint "$out" 2 2 | awk '{ print $4 }')" = "0" ] || fail "the corner is not transparent"
[ "$(vips getpoint "$out" 300 200 | awk '{ print $4 }')" = "255" ] || fail "the disc is not opaque"
echo ok
