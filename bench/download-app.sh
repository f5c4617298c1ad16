#!/usr/bin/env bash
# The download manager in the running application against the engine alone
# and aria2c: one file served on loopback (ranges honoured, the server of
# bench/download.sh) fetched with 8 connections, side by side in one run
#   - by the application: an "ostreltools://download?url=…&q=file" link
#     handed over by a second start, until the download is complete;
#   - by the engine alone (ostrel-bench-download get … 8);
#   - by aria2c -x 8 -s 8.
# Prints the best wall time of a few runs of each, for the file and for a
# one-byte file (what starting costs: the second process that hands the
# link over, the engine's own process, aria2c's), and the ratios
# application / engine (the centre should cost the transfers nothing: the
# goal is at most 1.02) and application / aria2c, whole and less start.
#
#   bench/download-app.sh [BUILD_DIR]      (default: build/default)
#
# The application is the test build (the real program plus the probe that
# prints "download completed"), on its own X server with a throw-away home.
# OSTREL_BENCH_MB sets the size (default 1024), OSTREL_BENCH_RUNS the runs
# (default 3). Needs Xvfb and aria2c; nothing leaves loopback.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
tool=$build/bench/ostrel-bench-download
app=$build/tests/e2e/ostreltools-testbuild
for need in "$tool" "$app"; do
    [ -x "$need" ] || { echo "build first: $need is missing" >&2; exit 2; }
done
command -v aria2c >/dev/null || { echo "needs aria2c (scripts/setup installs it)" >&2; exit 2; }
runs=${OSTREL_BENCH_RUNS:-3}
megabytes=${OSTREL_BENCH_MB:-1024}

. "$root/bench/headless.sh"
start_headless 1280x800
work=$headless_work
mkdir -p "$HOME/Downloads" "$XDG_CONFIG_HOME/OstrelTools"
# A user who has been welcomed: no welcome window animating beside the transfers.
printf '[General]\nonboardingDone=true\n' > "$XDG_CONFIG_HOME/OstrelTools/OstrelTools.conf"
server_pids=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    for pid in $server_pids; do kill "$pid" 2>/dev/null || true; done
    exec 3>&- 4>&- 2>/dev/null || true
    stop_headless
}
trap cleanup EXIT

# Two servers: the file, and one byte.
mkfifo "$work/server-in" "$work/app-in"
exec 3<> "$work/server-in"
declare -A url expected
for size in big tiny; do
    if [ "$size" = big ]; then
        head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/source.bin"
    else
        printf x > "$work/source.bin"
    fi
    expected[$size]=$(sha256sum < "$work/source.bin" | cut -d' ' -f1)
    "$tool" serve "$work/source.bin" < "$work/server-in" > "$work/url-$size" &
    server_pids+=" $!"
    for _ in $(seq 300); do [ -s "$work/url-$size" ] && break; sleep 0.1; done
    url[$size]=$(head -n1 "$work/url-$size")
    [ -n "${url[$size]}" ] || { echo "the server did not start" >&2; exit 1; }
    rm -f "$work/source.bin"
done

# The application, started once and left running, as a user's would be.
"$app" < "$work/app-in" > "$work/app.out" 2>"$work/app.err" &
app_pid=$!
exec 4> "$work/app-in"
for _ in $(seq 600); do grep -qx launched "$work/app.out" 2>/dev/null && break; sleep 0.05; done
grep -qx launched "$work/app.out" || { echo "the application did not start" >&2; cat "$work/app.err" >&2; exit 1; }
declare -A link
for size in big tiny; do
    link[$size]="ostreltools://download?url=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "${url[$size]}")&q=file"
done

now() { date +%s.%N; }
check() { [ "$(sha256sum < "$1" | cut -d' ' -f1)" = "${expected[$2]}" ] || { echo "wrong bytes in $1" >&2; exit 1; }; }
faster() { awk -v t="$1" -v b="$2" 'BEGIN { exit !(b == "" || t < b) }'; }
count() { grep -c '^download completed' "$work/app.out" || true; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }

# One run through the application: from the second start to the completed download.
app_run() {
    local size=$1 before start end
    rm -f "$HOME/Downloads/file"
    before=$(count)
    start=$(now)
    "$app" "${link[$size]}" >/dev/null 2>&1
    while [ "$(count)" -le "$before" ]; do
        grep -q '^download failed' "$work/app.out" && { echo "the application's download failed" >&2; exit 1; }
        sleep 0.005
    done
    end=$(now)
    check "$HOME/Downloads/file" "$size"
    elapsed "$start" "$end"
}

# One run of a command that must write OUTPUT with the bytes of SIZE.
tool_run() {
    local size=$1 output=$2
    shift 2
    rm -rf "$(dirname "$output")"
    mkdir -p "$(dirname "$output")"
    local start end
    start=$(now)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
    end=$(now)
    check "$output" "$size"
    rm -f "$output"
    elapsed "$start" "$end"
}

declare -A best
keep() { faster "$2" "${best[$1]:-}" && best[$1]=$2 || true; }
# Interleaved, so that the load of the moment falls on all three alike.
for _ in $(seq "$runs"); do
    for size in big tiny; do
        keep "app-$size" "$(app_run "$size")"
        keep "engine-$size" "$(tool_run "$size" "$work/engine/out.bin" "$tool" get "${url[$size]}" "$work/engine" 8)"
        keep "aria-$size" "$(tool_run "$size" "$work/aria/out.bin" aria2c -q -x 8 -s 8 --allow-overwrite=true \
            -d "$work/aria" -o out.bin "${url[$size]}")"
    done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0.001) d = 0.001; printf "%.3f", d }'; }
echo "machine: $(nproc) cores; $(uptime | sed 's/.*load/load/')"
printf '%s MiB over loopback, 8 connections, best of %s runs (one byte: the cost of starting)\n' "$megabytes" "$runs"
for who in app engine aria; do
    case $who in
        app) name="application (URL scheme)" ;;
        engine) name="engine alone" ;;
        aria) name="aria2c -x 8 -s 8" ;;
    esac
    printf '  %-26s %8.3f s   one byte %6.3f s   less start %8.3f s\n' "$name" \
        "${best[$who-big]}" "${best[$who-tiny]}" "$(less "${best[$who-big]}" "${best[$who-tiny]}")"
done
app_less=$(less "${best[app-big]}" "${best[app-tiny]}")
printf '  ratio application/engine:  %s   less start %s\n' "$(ratio "${best[app-big]}" "${best[engine-big]}")" \
    "$(ratio "$app_less" "$(less "${best[engine-big]}" "${best[engine-tiny]}")")"
printf '  ratio application/aria2c:  %s   less start %s\n' "$(ratio "${best[app-big]}" "${best[aria-big]}")" \
    "$(ratio "$app_less" "$(less "${best[aria-big]}" "${best[aria-tiny]}")")"
