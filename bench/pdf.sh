#!/usr/bin/env bash
# PDF and file-chore benchmarks: each runs our action through ostrel-action
# and the standard tool for the same work, side by side in one run, and prints
# the best wall time of a few runs of each and the ratio (ours / theirs; below
# 1 means we are faster), for the whole run and for the work beyond starting
# up (see `report`).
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

# report NAME OURS OURS_BASE THEIRS_NAME THEIRS THEIRS_BASE
# The whole runs, and the same less a run of a trivial input of the same kind
# (process start-up, library loading, the action registry), which leaves
# the work itself: in the application the actions run in a process that has
# long been started.
report() {
    local name="$1" ours="$2" ours0="$3" tname="$4" theirs="$5" theirs0="$6"
    awk -v n="$name" -v o="$ours" -v o0="$ours0" -v tn="$tname" -v t="$theirs" -v t0="$theirs0" 'BEGIN {
        ow = o - o0; tw = t - t0; if (ow < 0.001) ow = 0.001; if (tw < 0.001) tw = 0.001
        printf "%-34s whole run: ours %7.3fs  %-22s %7.3fs  ratio %.2f\n", n, o, tn, t, o / t
        printf "%-34s less start: ours %7.3fs  %-22s %7.3fs  ratio %.2f\n", "", ow, tn, tw, ow / tw
    }'
}

fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

echo "machine: $(nproc) cores; $(uptime | sed 's/.*load/load/')"

# Inputs: a 100-page text document, 20 documents of 25 pages, 200 files of
# 10 MiB of random bytes.
python3 "$here/pdfgen.py" "$work/doc100.pdf" 100
python3 "$here/pdfgen.py" "$work/doc1.pdf" 1
python3 "$here/pdfgen.py" "$work/tiny1.pdf" 1 1
python3 "$here/pdfgen.py" "$work/tiny2.pdf" 1 2
echo x > "$work/tiny.txt"
mkdir -p "$work/parts" "$work/sums"
for i in $(seq -w 1 20); do python3 "$here/pdfgen.py" "$work/parts/part$i.pdf" 25 "$i"; done
for i in $(seq -w 1 200); do head -c 10485760 /dev/urandom > "$work/sums/file$i.bin"; done
cat "$work/sums/"* > /dev/null # both sides hash from the page cache

# 1. Pages to PNG. Ours renders at 144 dpi (the action's fixed resolution),
#    so pdftoppm renders the same pixels; both write PNG at zlib's level 9.
if "$tool" list --mode convert "$work/doc100.pdf" | grep -q '^convert.pdf.png'; then
    fresh
    ours=$(best_of "$runs" "$tool" run convert.pdf.png --out "$work/out" "$work/doc100.pdf")
    ours0=$(best_of "$runs" "$tool" run convert.pdf.png --out "$work/out" "$work/doc1.pdf")
    theirs=$(best_of "$runs" pdftoppm -png -r 144 "$work/doc100.pdf" "$work/out/page")
    theirs0=$(best_of "$runs" pdftoppm -png -r 144 "$work/doc1.pdf" "$work/out/one")
    report "100 pages to PNG at 144 dpi" "$ours" "$ours0" "pdftoppm -png" "$theirs" "$theirs0"
    # poppler writes PNG at zlib level 9 and libvips at 6; rendering alone:
    ppm=$(best_of "$runs" pdftoppm -r 144 "$work/doc100.pdf" "$work/out/raw")
    ppm0=$(best_of "$runs" pdftoppm -r 144 "$work/doc1.pdf" "$work/out/raw1")
    report "  (pdftoppm without PNG: PPM)" "$ours" "$ours0" "pdftoppm (PPM)" "$ppm" "$ppm0"
else
    echo "100 pages to PNG: no PNG petal in this build (image writers missing)"
fi

# 2. Text layer to plain text.
fresh
ours=$(best_of "$runs" "$tool" run convert.pdf.txt --out "$work/out" "$work/doc100.pdf")
ours0=$(best_of "$runs" "$tool" run convert.pdf.txt --out "$work/out" "$work/doc1.pdf")
theirs=$(best_of "$runs" pdftotext "$work/doc100.pdf" "$work/out/theirs.txt")
theirs0=$(best_of "$runs" pdftotext "$work/doc1.pdf" "$work/out/theirs1.txt")
report "100 pages to text" "$ours" "$ours0" "pdftotext" "$theirs" "$theirs0"

# 3. Merging 20 PDFs (500 pages).
fresh
ours=$(best_of "$runs" "$tool" run tools.pdf.merge --out "$work/out" "$work"/parts/part*.pdf)
ours0=$(best_of "$runs" "$tool" run tools.pdf.merge --out "$work/out" "$work/tiny1.pdf" "$work/tiny2.pdf")
theirs=$(best_of "$runs" qpdf --empty --pages "$work"/parts/part*.pdf -- "$work/out/theirs.pdf")
theirs0=$(best_of "$runs" qpdf --empty --pages "$work/tiny1.pdf" "$work/tiny2.pdf" -- "$work/out/theirs1.pdf")
report "merging 20 PDFs (500 pages)" "$ours" "$ours0" "qpdf --empty --pages" "$theirs" "$theirs0"

# 4. SHA-256 list of 2 GiB in 200 files.
fresh
ours=$(best_of "$runs" "$tool" run tools.any.checksum --out "$work/out" "$work"/sums/file*.bin)
ours0=$(best_of "$runs" "$tool" run tools.any.checksum --out "$work/out" "$work/tiny.txt")
cd "$work/sums"
sha=$(best_of "$runs" bash -c 'sha256sum file*.bin > "$0"' "$work/out/sha256sum.txt")
sha0=$(best_of "$runs" bash -c 'sha256sum ../tiny.txt > "$0"' "$work/out/sha256sum1.txt")
ssl=$(best_of "$runs" bash -c 'openssl dgst -sha256 file*.bin > "$0"' "$work/out/openssl.txt")
ssl0=$(best_of "$runs" bash -c 'openssl dgst -sha256 ../tiny.txt > "$0"' "$work/out/openssl1.txt")
cd - >/dev/null
report "SHA-256 list, 2 GiB in 200 files" "$ours" "$ours0" "sha256sum" "$sha" "$sha0"
report "SHA-256 list, 2 GiB in 200 files" "$ours" "$ours0" "openssl dgst -sha256" "$ssl" "$ssl0"
