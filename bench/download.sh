#!/usr/bin/env bash
# Download engine benchmark: one file served on loopback (ranges honoured),
# fetched side by side in one run by the engine (8 connections and 1) and by
# curl (one stream), and by aria2c -x 8 -s 8 when it is installed. Prints the
# best wall time of a few runs of each and the ratios (ours / theirs; below 1
# means we are faster). The engine also hashes each download (SHA-256) and
# flushes it to the disk before it is finished; curl does neither, so a second
# curl row flushes its file too (`sync --data`), the same work on the disk, and
# a third also hashes it (`openssl dgst -sha256`, the faster of the standard
# tools here), all the work the engine does. The disk's own row writes the
# same bytes from memory with dd and flushes them (`conv=fdatasync`): no
# download can finish before its bytes are on the disk, so that row is the
# floor of every flushed download here.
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
# Reading the file in takes a while on a busy machine.
for _ in $(seq 600); do [[ -s "$work/url" ]] && break; sleep 0.1; done
url="$(head -n1 "$work/url")"
[[ -n "$url" ]] || { echo "server did not start" >&2; exit 1; }
expected="$(sha256sum < "$work/source.bin" | cut -d' ' -f1)"

# once OUTPUT COMMAND... : the wall time of one run, which must write OUTPUT
# with the source's bytes. Each run starts with nothing waiting to be written
# to the disk, so no tool pays for the writes of the one before it.
once() {
    local output="$1"; shift
    rm -rf "$(dirname "$output")"; mkdir -p "$(dirname "$output")"
    sync
    /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" \
        || { cat "$work/stderr" >&2; exit 1; }
    [[ "$(sha256sum < "$output" | cut -d' ' -f1)" == "$expected" ]] || { echo "wrong bytes in $output" >&2; exit 1; }
    cat "$work/time"
}
faster() { if [[ -z "$1" ]] || (( $(echo "$2 < $1" | bc -l) )); then echo "$2"; else echo "$1"; fi; }

# The tools take turns, round after round, so a busy moment of the machine
# falls on all of them alike; each keeps its best time.
ours8="" ours1="" curl_time="" curl_sync="" curl_same="" disk="" aria=""
have_aria=false
command -v aria2c >/dev/null && have_aria=true
for _ in $(seq "$runs"); do
    t="$(once "$work/ours8/out.bin" "$tool" get "$url" "$work/ours8" 8)" || exit 1
    ours8="$(faster "$ours8" "$t")"
    t="$(once "$work/ours1/out.bin" "$tool" get "$url" "$work/ours1" 1)" || exit 1
    ours1="$(faster "$ours1" "$t")"
    t="$(once "$work/curl/out.bin" curl -sS -o "$work/curl/out.bin" "$url")" || exit 1
    curl_time="$(faster "$curl_time" "$t")"
    t="$(once "$work/curls/out.bin" sh -c 'curl -sS -o "$1" "$2" && sync --data "$1"' sh "$work/curls/out.bin" "$url")" \
        || exit 1
    curl_sync="$(faster "$curl_sync" "$t")"
    t="$(once "$work/curlh/out.bin" sh -c 'curl -sS -o "$1" "$2" && sync --data "$1" && openssl dgst -sha256 "$1"' sh \
        "$work/curlh/out.bin" "$url")" || exit 1
    curl_same="$(faster "$curl_same" "$t")"
    t="$(once "$work/disk/out.bin" dd if="$work/source.bin" of="$work/disk/out.bin" bs=1M conv=fdatasync status=none)" \
        || exit 1
    disk="$(faster "$disk" "$t")"
    if $have_aria; then
        t="$(once "$work/aria/out.bin" aria2c -q -x 8 -s 8 -d "$work/aria" -o out.bin "$url")" || exit 1
        aria="$(faster "$aria" "$t")"
    fi
done

printf '%s MiB over loopback, best of %s runs; %s cores, %s\n' "$megabytes" "$runs" "$(nproc)" \
    "$(uptime | sed 's/.*load/load/')"
printf '  engine, 8 connections: %6.2f s\n' "$ours8"
printf '  engine, 1 connection:  %6.2f s\n' "$ours1"
printf '  curl:                  %6.2f s\n' "$curl_time"
printf '  curl, then flushed:    %6.2f s\n' "$curl_sync"
printf '  curl, flushed, hashed:  %6.2f s\n' "$curl_same"
printf '  disk (dd, flushed):    %6.2f s\n' "$disk"
printf '  ratio engine(8)/curl:  %6.2f\n' "$(echo "$ours8 / $curl_time" | bc -l)"
printf '  ratio engine(1)/curl:  %6.2f\n' "$(echo "$ours1 / $curl_time" | bc -l)"
printf '  ratio engine(8)/(curl, flushed): %6.2f\n' "$(echo "$ours8 / $curl_sync" | bc -l)"
printf '  ratio engine(1)/(curl, flushed): %6.2f\n' "$(echo "$ours1 / $curl_sync" | bc -l)"
printf '  ratio engine(8)/(curl, flushed, hashed): %6.2f\n' "$(echo "$ours8 / $curl_same" | bc -l)"
printf '  ratio engine(1)/(curl, flushed, hashed): %6.2f\n' "$(echo "$ours1 / $curl_same" | bc -l)"
printf '  ratio engine(8)/disk:  %6.2f\n' "$(echo "$ours8 / $disk" | bc -l)"
printf '  ratio engine(1)/disk:  %6.2f\n' "$(echo "$ours1 / $disk" | bc -l)"
if $have_aria; then
    printf '  aria2c -x 8 -s 8:      %6.2f s\n' "$aria"
    printf '  ratio engine(8)/aria2c:%6.2f\n' "$(echo "$ours8 / $aria" | bc -l)"
else
    echo "  aria2c is not installed: its row is skipped"
fi
