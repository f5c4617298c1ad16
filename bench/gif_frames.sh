#!/usr/bin/env bash
# Animated GIFs of growing length: OstrelTools' compression (a lossless
# rewrite, frame by frame) against libvips' own GIF rewrite (`vips copy`),
# and how soon a cancel (SIGTERM) ends ours in the middle of the longest.
#
#   bench/gif_frames.sh [FRAMES...]      (default 250 500 1000 2000)
#
# Prints, per length, our seconds, seconds per thousand frames (flat when
# the work is linear in the frames) and the ratio of vips' time to ours;
# then the seconds from SIGTERM to exit. Set OSTREL_ACTION to the tool's path
# if it is not in build/default.
set -euo pipefail

lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(250 500 1000 2000)
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${OSTREL_ACTION:-$root/build/default/tools/ostrel-action/ostrel-action}
command -v vips >/dev/null && command -v ffmpeg >/dev/null || { echo "needs vips and ffmpeg" >&2; exit 2; }
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
printf '%-8s %10s %14s %10s %12s\n' frames ours_s s_per_1000 vips_s vips/ours
for n in "${lengths[@]}"; do
    # n frames of 160 x 120 moving pictures with noise, each different.
    ffmpeg -v error -f lavfi -i "testsrc2=s=160x120:r=25" -vf "noise=alls=30:allf=t" -frames:v "$n" -y \
        "$work/anim-$n.gif"
    start=$(now)
    "$tool" run tools.compress --option level=lossless "$work/anim-$n.gif" >/dev/null
    ours=$(echo "$(now) - $start" | bc)
    start=$(now)
    vips copy "$work/anim-$n.gif[n=-1]" "$work/vips-$n.gif"
    theirs=$(echo "$(now) - $start" | bc)
    printf '%-8s %10.2f %14.2f %10.2f %12.2f\n' "$n" "$ours" "$(echo "$ours * 1000 / $n" | bc -l)" "$theirs" \
        "$(echo "$theirs / $ours" | bc -l)"
done

longest=${lengths[-1]}
rm -f "$work"/anim-"$longest"-compressed*.gif
"$tool" run tools.compress --option level=lossless "$work/anim-$longest.gif" >/dev/null 2>&1 &
pid=$!
# Cancel once the output has begun to be written.
while ! ls -A "$work" | grep -q '^\.ostrel-'; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
start=$(now)
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
printf 'cancel of %s frames: exit %.2f s after SIGTERM\n' "$longest" "$(echo "$(now) - $start" | bc)"
echo "load: $(uptime | sed 's/.*load average: //')"
