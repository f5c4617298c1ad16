#!/usr/bin/env bash
# PDF and file-chore benchmarks: each runs our action through ostrel-action
# and the standard tool for the same work, side by side in one run, and prints
# the best wall time of a few runs of each and the ratio (ours / theirs; below
# 1 means we are faster).
#
#   bench/pdf.sh [BUILD_DIR]      (default: build/default)
#
# Needs poppler-utils (pdftoppm, pdftotext), qpdf, coreutils and openssl.
# Writes about 2.2 GB of inputs into a temporary folder, removed at the end.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/default}"
tool="$build/tools/ostrel-action/ostrel-action"
[[ -x "$tool" ]] || { echo "no ostrel-action in $build; build first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
runs="${OSTREL_BENCH_RUNS:-3}"

work="$(mktemp -d /tmp/ostrel-bench-pdf.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# best_of N COMMAND... : the fastest wall time of N runs, in seconds.
best_of() {
    local n="$1"; shift
    local best=""
    for ((i = 0; i < n; i++)); do
        local start end t
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
        if [[ -z "$best" ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best="$t"; fi
    done
    printf '%.3f' "$best"
}

report() { # name ours theirs-name theirs
    printf '%-44s ours %7ss  %-22s %7ss  ratio %.2f\n' "$1" "$2" "$3" "$4" "$(awk -v a="$2" -v b="$4" 'BEGIN { print a / b }')"
}

fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

echo "machine: $(nproc) cores; $(uptime | sed 's/.*load/load/')"

# Inputs: a 100-page text document, 20 documents of 25 pages, 200 files of
# 10 MiB of random bytes.
python3 "$here/pdfgen.py" "$work/doc100.pdf" 100
mkdir -p "$work/parts" "$work/sums"
for i in $(seq -w 1 20); do python3 "$here/pdfgen.py" "$work/parts/part$i.pdf" 25 "$i"; done
for i in $(seq -w 1 200); do head -c 10485760 /dev/urandom > "$work/sums/file$i.bin"; done
cat "$work/sums/"* > /dev/null # both sides hash from the page cache

# 1. Pages to PNG. Ours renders at 144 dpi (the action's fixed resolution),
#    so pdftoppm renders the same pixels; both write PNG at zlib's level 9.
if "$tool" list --mode convert "$work/doc100.pdf" | grep -q '^convert.pdf.png'; then
    fresh
    ours=$(best_of "$runs" "$tool" run convert.pdf.png --out "$work/out" "$work/doc100.pdf")
    theirs=$(best_of "$runs" pdftoppm -png -r 144 "$work/doc100.pdf" "$work/out/page")
    report "100 pages to PNG at 144 dpi" "$ours" "pdftoppm -png" "$theirs"
else
    echo "100 pages to PNG: no PNG petal in this build (image writers missing)"
fi

# 2. Text layer to plain text.
fresh
ours=$(best_of "$runs" "$tool" run convert.pdf.txt --out "$work/out" "$work/doc100.pdf")
theirs=$(best_of "$runs" pdftotext "$work/doc100.pdf" "$work/out/theirs.txt")
report "100 pages to text" "$ours" "pdftotext" "$theirs"

# 3. Merging 20 PDFs (500 pages).
fresh
ours=$(best_of "$runs" "$tool" run tools.pdf.merge --out "$work/out" "$work"/parts/part*.pdf)
theirs=$(best_of "$runs" qpdf --empty --pages "$work"/parts/part*.pdf -- "$work/out/theirs.pdf")
report "merging 20 PDFs" "$ours" "qpdf --empty --pages" "$theirs"

# 4. SHA-256 list of 2 GiB in 200 files.
fresh
ours=$(best_of "$runs" "$tool" run tools.any.checksum --out "$work/out" "$work"/sums/file*.bin)
cd "$work/sums"
sha=$(best_of "$runs" bash -c 'sha256sum file*.bin > "$0"' "$work/out/sha256sum.txt")
ssl=$(best_of "$runs" bash -c 'openssl dgst -sha256 file*.bin > "$0"' "$work/out/openssl.txt")
cd - >/dev/null
report "SHA-256 list, 2 GiB in 200 files" "$ours" "sha256sum" "$sha"
report "SHA-256 list, 2 GiB in 200 files" "$ours" "openssl dgst -sha256" "$ssl"
