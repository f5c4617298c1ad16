#!/usr/bin/env bash
# Converting real files from the command line, as the wheel would.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

vips black "$work/base.v" 120 80 --bands 3 || fail "vips is needed"
vips linear "$work/base.v" "$work/photo.jpg" "1 1 1" "30 120 200" --uchar || fail "cannot make photo.jpg"
vips copy "$work/photo.jpg" "$work/other.png" || fail "cannot make other.png"
cd "$work" || exit 1

out=$("$tool" run convert.image.png photo.jpg) || fail "convert.image.png failed"
[ "$out" = "$work/photo.png" ] || fail "unexpected output: $out"
[ "$(vipsheader -f width photo.png)" = 120 ] || fail "photo.png has the wrong width"

# Every target is converted in process by the image tests; here the three
# formats with writers of our own.
for target in webp bmp icns; do
    "$tool" run "convert.image.$target" photo.jpg >/dev/null || fail "convert.image.$target failed"
done
[ -s photo.webp ] && [ -s photo.bmp ] && [ -s photo.icns ] || fail "missing outputs"

out=$("$tool" run convert.image.pdf photo.jpg other.png) || fail "convert.image.pdf failed"
[ "$out" = "$work/photo-combined.pdf" ] || fail "unexpected PDF name: $out"

err=$("$tool" run convert.image.jpeg photo.jpg 2>&1 >/dev/null)
[ $? -eq 1 ] || fail "converting a JPEG to JPEG should fail"
printf '%s\n' "$err" | grep -qx "Nothing to do for these files." || fail "unexpected message: $err"

# A batch that fails part-way prints what it wrote before the failure, which
# stays; the failing file and those after it leave nothing, hidden or not.
vips copy "$work/photo.jpg" "$work/m1.png" || fail "cannot make m1.png"
vips copy "$work/photo.jpg" "$work/m2.png" || fail "cannot make m2.png"
printf 'not a picture at all' > "$work/big1.png"
out=$("$tool" run tools.image.rotate m1.png big1.png m2.png 2>"$work/err")
[ $? -eq 1 ] || fail "a batch with a damaged file should fail"
[ "$out" = "$work/m1-rotated.png" ] || fail "the output written before the failure was not printed: $out"
[ "$(vipsheader -f width m1-rotated.png)" = 80 ] || fail "m1-rotated.png is not the rotated picture"
grep -q 'big1.png' "$work/err" || fail "the failure does not name the damaged file: $(cat "$work/err")"
[ ! -e big1-rotated.png ] && [ ! -e m2-rotated.png ] || fail "outputs after the failure were left"
[ -z "$(ls -A | grep '^\.ostrel-')" ] || fail "hidden files were left: $(ls -A)"

"$tool" list photo.jpg | grep -q '^convert.image.jpeg' && fail "JPEG petal offered for a JPEG"
"$tool" list photo.jpg | grep -q '^convert.image.png' || fail "PNG petal not offered"
echo ok
