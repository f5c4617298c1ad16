#!/usr/bin/env bash
# The picture tools from the command line, as the wheel would run them.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

vips gaussnoise "$work/noise.v" 320 240 --mean 128 --sigma 40 || fail "vips is needed"
vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/rgb.v" || fail "cannot join bands"
vips cast "$work/rgb.v" "$work/photo.jpg[Q=98]" uchar || fail "cannot make photo.jpg"
vips copy "$work/photo.jpg" "$work/other.png" || fail "cannot make other.png"
cd "$work" || exit 1

list=$("$tool" list photo.jpg other.png) || fail "list failed"
for id in tools.compress share.compress tools.image.resize tools.image.rotate tools.image.background \
    tools.image.grayscale tools.image.watermark tools.image.gif tools.metadata.strip tools.metadata.edit; do
    printf '%s\n' "$list" | grep -q "^$id" || fail "$id not offered"
done

out=$("$tool" run share.compress photo.jpg) || fail "share.compress failed"
[ "$out" = "$work/photo-compressed.jpg" ] || fail "unexpected output: $out"
[ "$(stat -c %s photo-compressed.jpg)" -lt "$(stat -c %s photo.jpg)" ] || fail "photo did not shrink"

out=$("$tool" run tools.image.resize --option size=long:160 photo.jpg) || fail "resize failed"
[ "$out" = "$work/photo-160px.jpg" ] || fail "unexpected resize output: $out"
[ "$(vipsheader -f width photo-160px.jpg)" = 160 ] || fail "wrong resized width"

out=$("$tool" run tools.image.gif --option size=120 photo.jpg other.png) || fail "gif failed"
[ "$out" = "$work/photo-animated.gif" ] || fail "unexpected GIF: $out"
[ "$(vipsheader -f n-pages photo-animated.gif)" = 2 ] || fail "the GIF should have two frames"

# The drawing tools run on the job thread too.
for id in tools.image.rotate tools.image.background tools.image.grayscale tools.image.watermark; do
    "$tool" run "$id" other.png >/dev/null || fail "$id failed"
done
[ "$(vipsheader -f width other-rotated.png)" = 240 ] || fail "the rotated copy should be 240 wide"
[ -s other-watermarked.png ] && [ -s other-bw.png ] && [ -s other-background.png ] || fail "missing outputs"

err=$("$tool" run tools.metadata.edit photo.jpg 2>&1 >/dev/null)
[ $? -eq 1 ] || fail "tags without values should fail"
printf '%s\n' "$err" | grep -qx "Nothing to do for these files." || fail "unexpected message: $err"
echo ok
