#!/usr/bin/env bash
# Text recognition: OCRToText through ostrel-action against the tesseract
# command, on the same pictures, in one run.
#
#   bench/ocr.sh [COUNT] [BUILD_DIR]
#
# Generates COUNT scan-like pictures (default 16), each a page of English
# and Arabic paragraphs rendered at 300 dpi with pango, and reads them all:
#   - ostrel-action run tools.ocr.text (one run, as the wheel would)
#   - tesseract, one process per picture, one after another (as a user runs it)
#   - tesseract in parallel over all cores (xargs -P)
# all with the Arabic and English models and automatic page segmentation.
# Tesseract runs with OMP_THREAD_LIMIT=1 throughout: its default OpenMP teams
# spin while they wait and, on a machine with other work, take minutes per
# page (our runs switch those teams off the same way).
# Prints the best wall time of a few runs of each, our time over each peer's
# (below 1: we are faster) and the inverse, the peak resident memory, and how
# many words of each output agree with the first tesseract run.
set -euo pipefail

count=${1:-16}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build/default}
tool=$build/tools/ostrel-action/ostrel-action
cores=$(nproc)
runs=${OSTREL_BENCH_RUNS:-3}
for need in vips tesseract /usr/bin/time; do
    command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }

work=$(mktemp -d /tmp/ostrel-bench-ocr.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen OSTREL_NO_TELEMETRY=1
mkdir -p "$HOME" "$work/src"

english='Invoice INV-2024-0815 was sent to the customer on the third of March. The order holds twelve items, among
them two printers, a scanner and a box of paper. Please write to billing@example.com or call 555-0142 with any
question about delivery, payment or returns. Thank you for your business.'
arabic='أرسلت الفاتورة إلى العميل في الثالث من مارس. تضم الطلبية اثني عشر صنفا منها طابعتان وماسح ضوئي وعلبة ورق.
يرجى التواصل معنا لأي سؤال عن التسليم أو الدفع أو الإرجاع. شكرا لتعاملكم معنا.'

echo "generating $count pictures on $cores cores ..."
make_page() { # index
    local i=$1 page=$work/page-$1
    vips text "$page-en.v" "Page $i. $english" --width 2400 --dpi 300 --font "DejaVu Sans 10"
    vips text "$page-ar.v" "$arabic" --width 2400 --dpi 300 --font "Noto Naskh Arabic 11" --align high
    vips join "$page-en.v" "$page-ar.v" "$page-text.v" vertical --shim 80
    vips invert "$page-text.v" "$page-ink.v"
    vips embed "$page-ink.v" "$work/src/scan-$i.png" 150 150 2700 1600 --extend white
}
export -f make_page
export english arabic work
seq 1 "$count" | xargs -P "$cores" -I{} bash -c 'make_page {}'

# best_of N LABEL COMMAND...: the fastest of N runs as "seconds peak_kib".
best_of() {
    local n=$1 label=$2; shift 2
    local best="" best_kib=0
    for ((r = 0; r < n; r++)); do
        rm -rf "$work/out-$label" && mkdir -p "$work/out-$label"
        /usr/bin/time -f "%e %M" -o "$work/$label.time" "$@" >/dev/null 2>&1 || { echo "$label failed" >&2; exit 1; }
        read -r t kib < "$work/$label.time"
        if [[ -z "$best" ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t best_kib=$kib; fi
    done
    echo "$best $best_kib"
}

ours() { "$tool" run tools.ocr.text --out "$work/out-ours" "$work"/src/*.png; }
serial() {
    for f in "$work"/src/*.png; do
        OMP_THREAD_LIMIT=1 tesseract "$f" "$work/out-serial/$(basename "$f" .png)-text" -l ara+eng >/dev/null 2>&1
    done
}
parallel() {
    ls "$work"/src/*.png | OMP_THREAD_LIMIT=1 xargs -P "$cores" -I{} sh -c \
        'tesseract "$0" "$1/out-parallel/$(basename "$0" .png)-text" -l ara+eng >/dev/null 2>&1' {} "$work"
}
export -f ours serial parallel
export tool cores

read -r t_ours kib_ours < <(best_of "$runs" ours bash -c ours)
read -r t_serial kib_serial < <(best_of "$runs" serial bash -c serial)
read -r t_par kib_par < <(best_of "$runs" parallel bash -c parallel)

made=$(ls "$work/out-ours"/*.txt | wc -l)
[ "$made" -eq "$count" ] || { echo "ostrel-action wrote $made of $count text files" >&2; exit 1; }

# Words of our output that tesseract's output also has, over all pages.
agree=$(for f in "$work"/out-serial/*.txt; do
    tr -s '[:space:]' '\n' < "$f" | sort > "$work/theirs.words"
    tr -s '[:space:]' '\n' < "$work/out-ours/$(basename "$f")" | sort > "$work/ours.words"
    echo "$(comm -12 "$work/theirs.words" "$work/ours.words" | wc -l) $(wc -l < "$work/theirs.words")"
done | awk '{ a += $1; b += $2 } END { printf "%d of %d", a, b }')

printf '\n%-40s %9s %10s\n' "OCR, $count pictures of 2700x1600" "seconds" "peak MiB"
printf '%-40s %9.2f %10d\n' "ostrel-action tools.ocr.text" "$t_ours" "$((kib_ours / 1024))"
printf '%-40s %9.2f %10d\n' "tesseract, one file after another" "$t_serial" "$((kib_serial / 1024))"
printf '%-40s %9.2f %10d\n' "tesseract, xargs -P $cores" "$t_par" "$((kib_par / 1024))"
echo
echo "machine: $cores cores; $(uptime | sed 's/.*load/load/')"
awk -v o="$t_ours" -v s="$t_serial" -v p="$t_par" 'BEGIN {
    printf "ostrel / tesseract (parallel): %.2f   (goal: at most 0.8)\n", o / p
    printf "ostrel / tesseract (serial):   %.2f\n", o / s
    printf "tesseract (serial) / ostrel:   %.2fx\n", s / o
    printf "tesseract (parallel) / ostrel: %.2fx\n", p / o
}'
echo "words agreeing with tesseract: $agree"
