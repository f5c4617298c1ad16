#!/usr/bin/env bash
# Warm document conversion through our office worker against the office's
# own command line, in the same run, on the same small Word document:
# Word to PDF and Word to ODT.
#
# usage: bench/document-conversion.sh [BUILD_FOLDER] [FILES_PER_RUN]
#
# Ours: one ostrel-action run converts FILES_PER_RUN copies through one warm
# worker; the cost of one warm conversion is the run's time beyond a run of a
# single copy, divided by the extra copies (process and worker start-up cancel
# out); medians of three rounds. Theirs: one "soffice --headless --convert-to"
# per file, with a warm profile of its own, as a script would call it; the
# median of five. Both use private profiles in a
# throw-away cache folder; nothing touches the real home.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/default}
count=${2:-10}
runs=5 # command-line conversions timed per target (median)
tool=$build/tools/ostrel-action/ostrel-action
soffice=/usr/lib/libreoffice/program/soffice
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 1; }
[ -x "$soffice" ] || { echo "LibreOffice is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/ostrel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
calc() { awk "BEGIN { print $1 }"; }

# The sample: a heading, text, an Arabic paragraph, a table and a picture,
# made into Word by the office itself.
mkdir -p "$work/src"
convert -size 320x200 gradient:red-blue "$work/src/pic.png" 2>/dev/null \
    || printf '\x89PNG\r\n\x1a\n' > "$work/src/pic.png"
{
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><h1>Benchmark</h1>'
    for i in $(seq 20); do
        echo "<p>Paragraph $i with <b>bold</b> and <i>italic</i> text, long enough to wrap across the page width.</p>"
    done
    echo '<p dir="rtl">مرحبا بالعالم، هذه فقرة عربية للاختبار.</p>'
    echo '<table border="1"><tr><td>one</td><td>two</td></tr><tr><td>three</td><td>four</td></tr></table>'
    echo '<p><img src="pic.png" width="320" height="200"></p></body></html>'
} > "$work/src/sample.html"
cli_profile="file://$work/cli-profile"
"$soffice" -env:UserInstallation="$cli_profile" --headless --convert-to "docx:MS Word 2007 XML" \
    --outdir "$work/src" "$work/src/sample.html" >/dev/null 2>&1
[ -s "$work/src/sample.docx" ] || { echo "could not make the sample" >&2; exit 1; }
for i in $(seq "$count"); do cp "$work/src/sample.docx" "$work/src/copy$i.docx"; done

# Warm both profiles once.
"$tool" run convert.document.pdf --out "$work/warm" "$work/src/sample.docx" >/dev/null 2>&1 || true
mkdir -p "$work/warm"
"$soffice" -env:UserInstallation="$cli_profile" --headless --convert-to pdf --outdir "$work/warm" \
    "$work/src/sample.docx" >/dev/null 2>&1

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

bench() { # $1 action target, $2 soffice target
    local id=$1 target=$2 files=() out t0 t1 single=() many=() theirs=() ours first
    for i in $(seq "$count"); do files+=("$work/src/copy$i.docx"); done
    for round in 1 2 3; do
        out=$work/ours-$id-$round-1; mkdir -p "$out"
        t0=$(now); "$tool" run "convert.document.$id" --out "$out" "$work/src/copy1.docx" >/dev/null 2>&1; t1=$(now)
        single+=("$(elapsed "$t0" "$t1")")
        out=$work/ours-$id-$round-n; mkdir -p "$out"
        t0=$(now); "$tool" run "convert.document.$id" --out "$out" "${files[@]}" >/dev/null 2>&1; t1=$(now)
        many+=("$(elapsed "$t0" "$t1")")
        [ "$(ls "$out" | wc -l)" -eq "$count" ] || { echo "a conversion failed" >&2; exit 1; }
    done
    first=$(printf '%s\n' "${single[@]}" | median)
    ours=$(calc "($(printf '%s\n' "${many[@]}" | median) - $first) / ($count - 1)")

    out=$work/theirs-$id; mkdir -p "$out"
    for f in "${files[@]:0:$runs}"; do
        t0=$(now)
        "$soffice" -env:UserInstallation="$cli_profile" --headless --convert-to "$target" --outdir "$out" "$f" \
            >/dev/null 2>&1
        t1=$(now)
        theirs+=("$(elapsed "$t0" "$t1")")
    done
    [ "$(ls "$out" | wc -l)" -eq "$runs" ] || { echo "a command-line conversion failed" >&2; exit 1; }
    theirs=$(printf '%s\n' "${theirs[@]}" | median)
    printf 'docx -> %-4s ostrel, warm worker %6.3f s/file | soffice --convert-to %6.3f s/file | ratio %6.1fx | ostrel run of one file, worker start included: %5.2f s\n' \
        "$id" "$ours" "$theirs" "$(calc "$theirs / $ours")" "$first"
}

echo "$count files per run, $(nproc) cores"
bench pdf pdf
bench odt odt
