#!/usr/bin/env bash
# Real disks, real names, from the command line as the wheel runs them:
# - a full disk and a read-only folder: small file systems mounted in a user
#   namespace of the test's own (no root needed; skipped, exit 77, where the
#   machine allows no user namespaces);
# - names that are not UTF-8, as arguments: converted, listed in a checksum
#   list sha256sum accepts, and extracted.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work" || exit 1

# Names that are not UTF-8 ("café" in Latin-1).
latin=$(printf 'caf\351')
vips black base.v 40 30 --bands 3 || fail "vips is needed"
vips linear base.v "$latin.png" "1 1 1" "30 120 200" --uchar || fail "cannot make the picture"
out=$("$tool" run convert.image.jpeg "$latin.png") || fail "converting $latin.png failed"
[ "$out" = "$work/$latin.jpg" ] || fail "unexpected output: $out"
[ "$(vipsheader -f width "$latin.jpg")" = 40 ] || fail "the converted picture does not read"
"$tool" run tools.any.checksum "$latin.png" "$latin.jpg" >/dev/null || fail "the checksum list failed"
sha256sum --strict -c checksums.sha256 >/dev/null || fail "sha256sum does not accept the list"
mkdir packed && printf 'old disk' > "packed/$latin.txt"
(cd packed && tar cf "../$latin.tar" "$latin.txt") || fail "cannot make the archive"
out=$("$tool" run tools.archive.extract "$latin.tar") || fail "extracting $latin.tar failed"
[ "$(cat "$work/$latin/$latin.txt")" = "old disk" ] || fail "the entry did not extract under its own name"

if ! unshare -Urm true 2>/dev/null; then
    echo "skipped: this machine allows no user namespaces"
    exit 77
fi

# An archive of 8 MB that does not compress, a picture whose TIFF takes
# more than 4 MB, and a small archive.
head -c 8000000 /dev/urandom > noise.bin
tar czf big.tar.gz noise.bin || fail "cannot make big.tar.gz"
vips gaussnoise noise.v 1400 1400 && vips bandjoin "noise.v noise.v noise.v" noise3.v \
    && vips cast noise3.v noise.png uchar || fail "cannot make noise.png"
printf 'x' > tiny.txt
"$tool" run tools.any.zip tiny.txt >/dev/null || fail "cannot make tiny.zip"
mkdir small readonly

unshare -Urm bash -s "$tool" "$work" <<'INSIDE' || exit $?
tool=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
mount -t tmpfs -o size=4m tmpfs "$work/small" || { echo "skipped: cannot mount a small file system"; exit 77; }
mount -t tmpfs -o ro,size=1m tmpfs "$work/readonly" || { echo "skipped: cannot mount a read-only file system"; exit 77; }
empty() { [ -z "$(ls -A "$1")" ]; }

for run in "tools.archive.extract $work/big.tar.gz" "convert.image.tiff $work/noise.png"; do
    err=$(cd "$work" && $tool run ${run%% *} --out "$work/small" ${run#* } 2>&1 >/dev/null)
    [ $? -eq 1 ] || fail "$run on a full disk did not fail"
    case $err in
        *"The disk is full"*) ;;
        *) fail "$run on a full disk said: $err" ;;
    esac
    empty "$work/small" || fail "$run left $(ls -A "$work/small")"
done

for run in "tools.archive.extract $work/tiny.zip" "tools.any.rename $work/tiny.txt $work/tiny.zip"; do
    err=$($tool run ${run%% *} --out "$work/readonly" ${run#* } 2>&1 >/dev/null)
    [ $? -eq 1 ] || fail "$run into a read-only folder did not fail"
    case $err in
        *"Cannot save in the folder “readonly”"*) ;;
        *) fail "$run into a read-only folder said: $err" ;;
    esac
done
INSIDE
echo ok
