#!/usr/bin/env bash
# Background removal ("Cut Out"): ostrel-action against the same work done
# through python3-opencv (bench/cutout_reference.py) with the same model, on
# the same 12-megapixel pictures, in one run. No Debian tool removes
# backgrounds, so the reference is OpenCV's own binding doing our steps.
#
#   bench/cutout.sh [BUILD_DIR]
#
# Generates a 4000 x 3000 JPEG of a figure before a textured background and
# 8 copies of it, then measures, each the best of a few runs:
#   - one picture: ostrel-action run tools.image.removeBackground, and the
#     reference, each a fresh process (model loaded once per process);
#   - 8 pictures in one run: the same, the passes using every core;
# and prints wall time, peak resident memory, the time per picture once the
# model is loaded ((8 pictures - 1 picture) / 7) and the ratio of ours to
# the reference (below 1: we are faster). Needs the installed model
# (scripts/install-model), python3-opencv and GNU time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
tool=$build/tools/ostrel-action/ostrel-action
model=${OSTREL_MODEL:-/usr/local/share/OstrelTools/models/isnet.onnx}
runs=${OSTREL_BENCH_RUNS:-2}
python=/usr/bin/python3
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }
[ -f "$model" ] || { echo "install the model first (scripts/install-model)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time" >&2; exit 2; }
"$python" -c 'import cv2' 2>/dev/null || { echo "needs python3-opencv" >&2; exit 2; }

work=$(mktemp -d /tmp/ostrel-bench-cutout.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export QT_QPA_PLATFORM=offscreen OSTREL_NO_TELEMETRY=1
mkdir -p "$HOME" "$work/one" "$work/eight"

echo "generating a 4000x3000 picture ..."
"$python" - "$work/one/figure.jpg" <<'PY'
import sys
import cv2
import numpy as np
w, h = 4000, 3000
rng = np.random.default_rng(7)
noise = rng.standard_normal((h // 24 + 4, w // 24 + 4, 3)).astype(np.float32)
background = cv2.resize(noise, (noise.shape[1] * 24, noise.shape[0] * 24), interpolation=cv2.INTER_CUBIC)[:h, :w]
background = np.clip((70, 110, 150) + background * 20, 0, 255)
fine = rng.standard_normal((h, w, 3)).astype(np.float32)
figure = np.clip((50, 70, 210) + cv2.GaussianBlur(fine, (0, 0), 2) * 30, 0, 255)
mask = np.zeros((h, w), np.uint8)
cv2.ellipse(mask, (w // 2, int(0.3 * h)), (int(0.11 * w), int(0.15 * h)), 0, 0, 360, 255, -1)
cv2.rectangle(mask, (int(0.46 * w), int(0.4 * h)), (int(0.54 * w), int(0.5 * h)), 255, -1)
cv2.ellipse(mask, (w // 2, int(0.7 * h)), (int(0.25 * w), int(0.22 * h)), 0, 0, 360, 255, -1)
alpha = cv2.GaussianBlur(mask, (0, 0), 1.5)[..., None] / 255.0
cv2.imwrite(sys.argv[1], (background * (1 - alpha) + figure * alpha).astype(np.uint8), [cv2.IMWRITE_JPEG_QUALITY, 92])
PY
for i in 1 2 3 4 5 6 7 8; do cp "$work/one/figure.jpg" "$work/eight/figure-$i.jpg"; done

# best_of LABEL COMMAND...: the fastest of $runs runs as "seconds peak_kib".
best_of() {
    local label=$1 best="" best_kib=0 t kib; shift
    for ((r = 0; r < runs; r++)); do
        rm -rf "$work/out" && mkdir -p "$work/out"
        /usr/bin/time -f "%e %M" -o "$work/$label.time" "$@" >/dev/null 2>"$work/$label.err" \
            || { echo "$label failed:" >&2; cat "$work/$label.err" >&2; exit 1; }
        read -r t kib <"$work/$label.time"
        if [[ -z "$best" ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t best_kib=$kib; fi
    done
    echo "$best $best_kib"
}

read -r ours1 ours1_kib < <(best_of ours1 "$tool" run tools.image.removeBackground --out "$work/out" "$work/one/figure.jpg")
read -r ref1 ref1_kib < <(best_of ref1 "$python" "$root/bench/cutout_reference.py" "$model" "$work/out" "$work/one/figure.jpg")
read -r ours8 ours8_kib < <(best_of ours8 "$tool" run tools.image.removeBackground --out "$work/out" "$work"/eight/*.jpg)
read -r ref8 ref8_kib < <(best_of ref8 "$python" "$root/bench/cutout_reference.py" "$model" "$work/out" "$work"/eight/*.jpg)

printf '\n%-44s %9s %10s\n' "Cut Out, 4000x3000 JPEG, $(nproc) cores" "seconds" "peak MiB"
printf '%-44s %9.2f %10d\n' "ostrel-action, 1 picture" "$ours1" "$((ours1_kib / 1024))"
printf '%-44s %9.2f %10d\n' "python3-opencv reference, 1 picture" "$ref1" "$((ref1_kib / 1024))"
printf '%-44s %9.2f %10d\n' "ostrel-action, 8 pictures" "$ours8" "$((ours8_kib / 1024))"
printf '%-44s %9.2f %10d\n' "python3-opencv reference, 8 pictures" "$ref8" "$((ref8_kib / 1024))"
echo
awk -v o1="$ours1" -v r1="$ref1" -v o8="$ours8" -v r8="$ref8" 'BEGIN {
    po = (o8 - o1) / 7; pr = (r8 - r1) / 7
    printf "per picture once loaded: ostrel %.2f s, reference %.2f s\n", po, pr
    printf "ostrel / reference: 1 picture %.2f, 8 pictures %.2f, per picture %.2f\n", o1 / r1, o8 / r8, po / pr
}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
