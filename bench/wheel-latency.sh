#!/usr/bin/env bash
# The wheel's latency in the real application: over DRAGS drags (100 by
# default) of a JPEG, the time from Shift pressed during the drag to the
# wheel's window being mapped; median, 95th percentile and worst, and the
# 95th percentile against one 60 Hz frame (16.7 ms).
#
#   bench/wheel-latency.sh [DRAGS]
#
# Runs on its own X server (Xvfb, no window manager, no compositor) with a
# throw-away home, so it never touches the desktop it is started from.
# Set BUILD to the build folder if it is not build/default.
set -euo pipefail

drags=${1:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/default}
app=$build/bin/ostreltools
source=$build/tools/ostrel-dragsource/ostrel-dragsource
bench=$build/bench/wheellatency/bench-wheel-latency
for need in "$app" "$source" "$bench"; do
    [ -x "$need" ] || { echo "build first: $need is missing" >&2; exit 2; }
done
. "$root/bench/headless.sh"
start_headless 1280x800

"$bench" "$app" "$source" "$drags"
