#!/usr/bin/env bash
# The screenshot's frozen screen against maim on a 1920x1080 screen, and the
# hot key's latency, over RUNS runs (50 by default):
#
#   bench/screenshot.sh [RUNS]
#
# Runs on its own X server (Xvfb, no window manager) with a throw-away home,
# so it never touches the desktop it is started from. Set BUILD to the build
# folder if it is not build/default.
set -euo pipefail

runs=${1:-50}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/default}
bench=$build/bench/screenshot/bench-screenshot
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 2; }
for need in Xvfb maim; do
    command -v "$need" >/dev/null || { echo "needs $need (scripts/setup installs it)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/ostrel-bench-XXXXXX)
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OSTREL_NO_TELEMETRY=1
unset QT_QPA_PLATFORM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 200); do
    display=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.05
done
[ -n "$display" ] || { echo "the X server did not start" >&2; exit 1; }
export DISPLAY=":$display"

echo "load: $(uptime | sed 's/.*load average: //')"
"$bench" "$runs"
