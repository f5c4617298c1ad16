#!/usr/bin/env bash
# "Sign" through ostrel-action, as the wheel runs it once the signing editor
# has answered: the signature picture arrives from a file (--option-file),
# the placements as an option, and the signed copy is a sound PDF.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

convert -size 612x792 xc:white "$work/page.png" || fail "convert page"
out=$("$tool" run convert.image.pdf "$work/page.png") || fail "page to PDF"
mv "$out" "$work/report.pdf"
convert -size 300x100 xc:none -fill navy -draw "rectangle 10,10 290,90" "$work/sig.png" || fail "convert signature"
base64 "$work/sig.png" > "$work/sig.b64" # wrapped lines and a final line break
tr -d '\n' < "$work/sig.b64" > "$work/sig.one"

# A wrapped text is not strict Base64: the picture is unusable.
"$tool" run tools.pdf.sign --option-file signature="$work/sig.b64" --option placements=0:0.1,0.75,0.3,0.08 \
    "$work/report.pdf" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "a wrapped signature should be refused"
[ "$(tail -n 1 "$work/err")" = "Nothing to do for these files." ] || fail "wrapped signature said '$(cat "$work/err")'"

cd "$work"
out=$("$tool" run tools.pdf.sign --option-file signature=sig.one --option placements=0:0.1,0.75,0.3,0.08 report.pdf) \
    || fail "sign should succeed"
[ "$out" = "$work/report-signed.pdf" ] || fail "sign wrote '$out'"
qpdf --check "$out" >/dev/null || fail "qpdf --check"
pdfimages -list "$out" | grep -q smask || fail "the signature's transparency is missing"

"$tool" run tools.pdf.sign --option-file signature=missing.b64 report.pdf >/dev/null 2>&1
[ $? -eq 2 ] || fail "a missing option file should exit 2"
"$tool" run tools.pdf.sign --option-file =sig.one report.pdf >/dev/null 2>&1
[ $? -eq 2 ] || fail "an option file without a key should exit 2"
echo ok
