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
command -v maim >/dev/null || { echo "needs maim (scripts/setup installs it)" >&2; exit 2; }

. "$root/bench/headless.sh"
start_headless 1920x1080

echo "load: $(uptime | sed 's/.*load average: //')"
"$bench" "$runs"
