#!/usr/bin/env bash
# The allocator's policy for the whole program: glibc's own (a block gets a
# mapping of its own above a threshold that follows the largest block freed,
# up to 32 MiB) against a fixed one that keeps blocks up to 64 MiB in the
# heap and up to 256 MiB free at its top, as a program would set at its start
# (here through GLIBC_TUNABLES, which does the same before main). In one run,
# taking turns, on the same generated files:
#   - text recognition of COUNT scan-like pages (ostrel-action tools.ocr.text);
#   - 16 photo-like 4000 × 3000 JPEGs converted to WebP, and watermarked;
#   - a 256 MiB download over loopback, 8 connections (ostrel-bench-download).
# For each it prints the best wall time, the CPU time (user + system) and the
# minor page faults of that run, and the peak resident memory, under both
# policies, and fixed ÷ glibc's for each figure (below 1: the fixed policy
# does better).
#
#   bench/heap_policy.sh [COUNT] [BUILD_DIR]      (defaults: 20, build/default)
#
# Needs vips and /usr/bin/time; OSTREL_BENCH_RUNS sets the rounds (default 3).
set -euo pipefail

count=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build/default}
tool=$build/tools/ostrel-action/ostrel-action
download=$build/bench/ostrel-bench-download
runs=${OSTREL_BENCH_RUNS:-3}
fixed='glibc.malloc.mmap_threshold=67108864:glibc.malloc.trim_threshold=268435456'
for need in vips /usr/bin/time; do
    command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }
done
[ -x "$tool" ] && [ -x "$download" ] || { echo "build ostrel-action and ostrel-bench-download first ($build)" >&2; exit 2; }

work=$(mktemp -d /tmp/ostrel-bench-heap.XXXXXX)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen OSTREL_NO_TELEMETRY=1
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/pages" "$work/photos"
chmod 700 "$XDG_RUNTIME_DIR"

echo "generating $count pages, 16 photos and 256 MiB to download ..."
page_text='Invoice INV-2024-0815 was sent to the customer on the third of March. The order holds twelve items, among
them two printers, a scanner and a box of paper. Please write to billing@example.com or call 555-0142 with any
question about delivery, payment or returns. Thank you for your business.'
make_page() { # index
    local page=$work/page-$1
    vips text "$page.v" "Page $1. $page_text" --width 2400 --dpi 300 --font "DejaVu Sans 10"
    vips invert "$page.v" "$page-ink.v"
    vips embed "$page-ink.v" "$work/pages/scan-$1.png" 150 150 2700 1600 --extend white
    rm -f "$page.v" "$page-ink.v"
}
make_photo() { # index
    local photo=$work/photo-$1
    vips gaussnoise "$photo-n.v" 1000 750 --sigma 40 --mean 128
    vips resize "$photo-n.v" "$photo-b.v" 4 --kernel linear
    vips bandjoin "$photo-b.v $photo-b.v $photo-b.v" "$photo-c.v"
    vips linear "$photo-c.v" "$photo-d.v" "1 0.9 0.8" "$(($1 * 3)) 10 20" --uchar
    vips copy "$photo-d.v" "$work/photos/photo-$1.jpg[Q=95]" --interpretation srgb
    rm -f "$photo"-?.v
}
export -f make_page make_photo
export page_text work
seq 1 "$count" | xargs -P "$(nproc)" -I{} bash -c 'make_page {}'
seq 1 16 | xargs -P "$(nproc)" -I{} bash -c 'make_photo {}'
head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/source.bin"
mkfifo "$work/stdin"
"$download" serve "$work/source.bin" < "$work/stdin" > "$work/url" &
server_pid=$!
exec 3> "$work/stdin"
for _ in $(seq 600); do [ -s "$work/url" ] && break; sleep 0.1; done
url=$(head -n1 "$work/url")
[ -n "$url" ] || { echo "server did not start" >&2; exit 1; }

# once POLICY COMMAND...: "seconds cpu_seconds faults peak_kib" of one run.
once() {
    local policy=$1
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    local tunables=()
    [ "$policy" = fixed ] && tunables=(GLIBC_TUNABLES="$fixed")
    env "${tunables[@]}" /usr/bin/time -f '%e %U %S %R %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" \
        || { echo "failed: $* ($(head -c 200 "$work/err"))" >&2; exit 1; }
    awk '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, $5 }' < <(tail -1 "$work/time")
}

declare -A best
jobs=(ocr webp watermark download)
job() { # NAME POLICY
    case $1 in
    ocr) once "$2" "$tool" run tools.ocr.text --out "$work/out" "$work"/pages/*.png ;;
    webp) once "$2" "$tool" run convert.image.webp --out "$work/out" "$work"/photos/*.jpg ;;
    watermark) once "$2" "$tool" run tools.image.watermark --out "$work/out" "$work"/photos/*.jpg ;;
    download) once "$2" "$download" get "$url" "$work/out" 8 ;;
    esac
}
for _ in $(seq "$runs"); do
    for name in "${jobs[@]}"; do
        for policy in glibc fixed; do
            read -r t cpu faults kib < <(job "$name" "$policy")
            key=$name-$policy
            if [ -z "${best[$key]:-}" ] || awk -v t="$t" -v b="${best[$key]%% *}" 'BEGIN { exit !(t < b) }'; then
                best[$key]="$t $cpu $faults $kib"
            fi
        done
    done
done

printf '\n%-12s %-7s %9s %9s %10s %9s\n' job policy seconds "cpu s" faults "peak MiB"
for name in "${jobs[@]}"; do
    for policy in glibc fixed; do
        read -r t cpu faults kib <<<"${best[$name-$policy]}"
        printf '%-12s %-7s %9.2f %9.2f %10d %9d\n' "$name" "$policy" "$t" "$cpu" "$faults" $((kib / 1024))
    done
done
echo
echo "fixed / glibc (below 1: the fixed policy does better); $(nproc) cores, $(uptime | sed 's/.*load/load/')"
for name in "${jobs[@]}"; do
    read -r t1 c1 f1 k1 <<<"${best[$name-glibc]}"
    read -r t2 c2 f2 k2 <<<"${best[$name-fixed]}"
    awk -v n="$name" -v t1="$t1" -v t2="$t2" -v c1="$c1" -v c2="$c2" -v f1="$f1" -v f2="$f2" -v k1="$k1" -v k2="$k2" 'BEGIN {
        printf "%-12s time %.2f   cpu %.2f   faults %.2f   peak %.2f\n", n, t2 / t1, c2 / c1, f2 / f1, k2 / k1 }'
done
