#!/usr/bin/env bash
# Editor-driven and text petals through ostrel-action, as the wheel runs them:
# the editor's answers arrive as options, the text petal reads a picture, and
# background removal is refused on a system without a segmenter.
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

"$tool" run tools.image.removeBackground "$work/scan.png" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "background removal should fail here"
message=$(tail -n 1 "$work/err")
[ "$message" = "This file type is not supported by this action." ] || fail "background removal said '$message'"
"$tool" list "$work/scan.png" | grep -q removeBackground && fail "background removal should not be offered"
[ ! -e "$work/scan-cutout.png" ] || fail "background removal left a file"
echo ok
