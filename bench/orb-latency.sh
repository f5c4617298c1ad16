#!/usr/bin/env bash
# The floating orb's latency in the real application, over TRIALS trials
# each (100 by default): the hot key until the orb's panel is mapped, and a
# drag reaching the tucked orb until it starts to slide out; median, 95th
# percentile and worst, and the 95th percentile against one 60 Hz frame.
#
#   bench/orb-latency.sh [TRIALS]
#
# Runs on its own X server (Xvfb, no window manager, no compositor) with a
# throw-away home in which the orb is switched on, so it never touches the
# desktop it is started from. Set BUILD to the build folder if it is not
# build/default.
set -euo pipefail

trials=${1:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/default}
app=$build/bin/ostreltools
source=$build/tools/ostrel-dragsource/ostrel-dragsource
bench=$build/bench/orblatency/bench-orb-latency
for need in "$app" "$source" "$bench"; do
    [ -x "$need" ] || { echo "build first: $need is missing" >&2; exit 2; }
done
. "$root/bench/headless.sh"
start_headless 1280x800
mkdir -p "$XDG_CONFIG_HOME/OstrelTools"
printf '[General]\nonboardingDone=true\norbEnabled=true\n' >"$XDG_CONFIG_HOME/OstrelTools/OstrelTools.conf"

echo "load: $(uptime | sed 's/.*load average: //')"
"$bench" "$app" "$source" "$trials"
