#!/usr/bin/env bash
# What it costs that an output reaches the disk before it takes its name
# (its data flushed, then its folder): JPEG to PNG with the flushes and
# without, the same build, the same pictures, in one run.
#
#   bench/output_sync.sh [COUNT] [WIDTH] [HEIGHT] [ROUNDS]
#
# Generates COUNT photo-like JPEGs (default 50 of 4000 × 3000, as
# bench/image_convert_png.sh) and converts them all to PNG with
# `ostrel-action run convert.image.png`, ROUNDS times each way (default 5),
# alternating: as built, and with the flushes made free (fsync, fdatasync
# and syncfs return at once through LD_PRELOAD of ostrel-bench-nosync.so, a
# benchmark-only library). Prints the median wall time of each, the ratio
# (with / without) and the cost per picture.
#
# The pictures are written to OSTREL_BENCH_DIR (default: a new folder in
# the system's temporary folder), which must lie on a disk (not a tmpfs)
# for the figures to mean anything. Set OSTREL_ACTION to the tool's path
# and OSTREL_NOSYNC to the library's if they are not in build/default.
set -euo pipefail
. "$(dirname "$0")/photos.sh"

count=${1:-50}
width=${2:-4000}
height=${3:-3000}
rounds=${4:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${OSTREL_ACTION:-$root/build/default/tools/ostrel-action/ostrel-action}
nosync=${OSTREL_NOSYNC:-$root/build/default/lib/ostrel-bench-nosync.so}
cores=$(nproc)
for need in vips /usr/bin/time; do
    command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }
[ -f "$nosync" ] || { echo "build ostrel-bench-nosync first ($nosync)" >&2; exit 2; }

work=$(mktemp -d "${OSTREL_BENCH_DIR:-${TMPDIR:-/tmp}}/ostrel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
fs=$(findmnt -n -o FSTYPE --target "$work" 2>/dev/null || stat -f -c %T "$work")
[ "$fs" != tmpfs ] || echo "warning: $work is on a tmpfs: flushes cost nothing there" >&2
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$work/src" "$work/out"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

echo "generating $count JPEGs of ${width}x${height} on $cores cores, in $work ($fs) ..."
make_photos "$work" "$count" "$width" "$height" 90

run() { # with|without: prints the wall seconds of one conversion
    rm -rf "$work/out" && mkdir "$work/out"
    sync # what the last round wrote is on the disk before the clock starts
    local preload=""
    [ "$1" = with ] || preload=$nosync
    LD_PRELOAD=$preload /usr/bin/time -f '%e' -o "$work/time" \
        "$tool" run convert.image.png --out "$work/out" "$work"/src/*.jpg >/dev/null
    made=$(ls "$work/out"/*.png | wc -l)
    [ "$made" -eq "$count" ] || { echo "ostrel-action wrote $made of $count PNGs" >&2; exit 1; }
    cat "$work/time"
}

with=() without=()
for ((i = 0; i < rounds; i++)); do
    with+=("$(run with)")
    without+=("$(run without)")
    echo "round $((i + 1)): with ${with[-1]} s, without ${without[-1]} s"
done
size=$(du -sm "$work/out" | cut -f1)
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_with=$(median "${with[@]}")
m_without=$(median "${without[@]}")

printf '\n%-44s %9s\n' "JPEG -> PNG, $count x ${width}x${height} (${size} MB out)" "seconds"
printf '%-44s %9.2f\n' "ostrel-action, flushed before naming" "$m_with"
printf '%-44s %9.2f\n' "ostrel-action, flushes made free" "$m_without"
echo
echo "machine: $cores cores; $fs; $(uptime | sed 's/.*load/load/')"
awk -v w="$m_with" -v n="$m_without" -v c="$count" 'BEGIN {
    printf "with / without flushes:   %.2f\n", w / n
    printf "cost per picture:         %.0f ms\n", (w - n) * 1000 / c
}'
