#!/usr/bin/env bash
# Download engine benchmark: one file served on loopback (ranges honoured),
# fetched side by side in one run by the engine (8 connections and 1) and by
# curl (one stream), and by aria2c -x 8 -s 8 when it is installed. Prints the
# best wall time of a few runs of each and the ratios (ours / theirs; below 1
# means we are faster).
#
#   bench/download.sh [BUILD_DIR]      (default: build/default)
#
# Needs curl and /usr/bin/time. OSTREL_BENCH_MB sets the file size (default
# 512), OSTREL_BENCH_RUNS the number of runs (default 3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/default}"
tool="$build/bench/ostrel-bench-download"
[[ -x "$tool" ]] || { echo "no ostrel-bench-download in $build; build first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
runs="${OSTREL_BENCH_RUNS:-3}"
megabytes="${OSTREL_BENCH_MB:-512}"

work="$(mktemp -d /tmp/ostrel-bench-download.XXXXXX)"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/source.bin"
mkfifo "$work/stdin"
"$tool" serve "$work/source.bin" < "$work/stdin" > "$work/url" &
server_pid=$!
exec 3> "$work/stdin"
for _ in $(seq 100); do [[ -s "$work/url" ]] && break; sleep 0.1; done
url="$(head -n1 "$work/url")"
[[ -n "$url" ]] || { echo "server did not start" >&2; exit 1; }
expected="$(sha256sum < "$work/source.bin" | cut -d' ' -f1)"

# best OUTPUT COMMAND... : the best wall time of $runs runs; each run must
# write OUTPUT with the source's bytes.
best() {
    local output="$1"; shift
    local best_time=""
    for _ in $(seq "$runs"); do
        rm -rf "$(dirname "$output")"; mkdir -p "$(dirname "$output")"
        /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" \
            || { cat "$work/stderr" >&2; exit 1; }
        [[ "$(sha256sum < "$output" | cut -d' ' -f1)" == "$expected" ]] || { echo "wrong bytes in $output" >&2; exit 1; }
        local t; t="$(cat "$work/time")"
        if [[ -z "$best_time" ]] || (( $(echo "$t < $best_time" | bc -l) )); then best_time="$t"; fi
    done
    echo "$best_time"
}

ours8="$(best "$work/ours8/out.bin" "$tool" get "$url" "$work/ours8" 8)"
ours1="$(best "$work/ours1/out.bin" "$tool" get "$url" "$work/ours1" 1)"
curl_time="$(best "$work/curl/out.bin" curl -sS -o "$work/curl/out.bin" "$url")"
printf '%s MiB over loopback, best of %s runs\n' "$megabytes" "$runs"
printf '  engine, 8 connections: %6.2f s\n' "$ours8"
printf '  engine, 1 connection:  %6.2f s\n' "$ours1"
printf '  curl:                  %6.2f s\n' "$curl_time"
printf '  ratio engine(8)/curl:  %6.2f\n' "$(echo "$ours8 / $curl_time" | bc -l)"
printf '  ratio engine(1)/curl:  %6.2f\n' "$(echo "$ours1 / $curl_time" | bc -l)"
if command -v aria2c >/dev/null; then
    aria="$(best "$work/aria/out.bin" aria2c -q -x 8 -s 8 -d "$work/aria" -o out.bin "$url")"
    printf '  aria2c -x 8 -s 8:      %6.2f s\n' "$aria"
    printf '  ratio engine(8)/aria2c:%6.2f\n' "$(echo "$ours8 / $aria" | bc -l)"
fi
