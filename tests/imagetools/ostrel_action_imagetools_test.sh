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

# A scan as Photoshop saves it: a thumbnail among its image resources, a
# caption and a position. Redacted, cropped or compressed, the copy keeps the
# caption and the position, never the thumbnail; stripped, it keeps none.
vips black thumb.jpg 16 12 --bands 3 || fail "cannot make thumb.jpg"
cp photo.jpg scan.jpg
exiftool -q -overwrite_original '-PhotoshopThumbnail<=thumb.jpg' -IPTC:Caption-Abstract="Harbour at dawn" \
    -GPSLatitude=30.03 -GPSLatitudeRef=N scan.jpg || fail "exiftool is needed"
[ -n "$(exiftool -s3 -PhotoshopThumbnail scan.jpg)" ] || fail "scan.jpg should carry a thumbnail"
for run in "tools.image.redact --option rects=0.1,0.1,0.3,0.3" "tools.image.crop --option rect=0,0,0.5,0.5" \
    "tools.compress --option level=balanced" "tools.compress --option level=lossless"; do
    # shellcheck disable=SC2086 # the action's id and options, one word each
    out=$("$tool" run $run scan.jpg) || fail "$run failed"
    [ -z "$(exiftool -s3 -PhotoshopThumbnail "$out")" ] || fail "$run kept the Photoshop thumbnail"
    [ "$(exiftool -s3 -Caption-Abstract "$out")" = "Harbour at dawn" ] || fail "$run lost the caption"
    [ -n "$(exiftool -s3 -GPSLatitude "$out")" ] || fail "$run lost the position"
done
out=$("$tool" run tools.metadata.strip scan.jpg) || fail "strip failed"
[ -z "$(exiftool -s3 -Photoshop:all -IPTC:all -GPS:all "$out")" ] || fail "the stripped scan kept metadata"

# A PNG with its author and a comment in text chunks.
exiftool -q -overwrite_original -PNG:Author="Ana Haddad" -PNG:Comment="12 Nile Street" other.png || fail "exiftool PNG"
out=$("$tool" run tools.metadata.strip other.png) || fail "strip of other.png failed"
[ -z "$(exiftool -s3 -PNG:Author -PNG:Comment "$out")" ] || fail "the stripped PNG kept its text chunks"

err=$("$tool" run tools.metadata.edit photo.jpg 2>&1 >/dev/null)
[ $? -eq 1 ] || fail "tags without values should fail"
printf '%s\n' "$err" | grep -qx "Nothing to do for these files." || fail "unexpected message: $err"
echo ok
