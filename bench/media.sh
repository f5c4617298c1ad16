#!/usr/bin/env bash
# Media benchmarks: each converts the same input through ostrel-action and
# through the ffmpeg tool with the same codec settings, side by side in one
# run, and prints the best wall time and peak memory of a few runs of each
# (taken by turns) and the ratios (ours / ffmpeg; below 1 means we are
# faster or smaller).
#
#   bench/media.sh [BUILD_DIR]      (default: build/default)
#
#   1. a 10-second 1080p30 movie (H.264 with film grain, PCM sound, so it
#      cannot be copied) to MP4: our HighestQuality preset against
#      `ffmpeg -c:v libx264 -preset medium -crf 18 -c:a aac -b:a 256k
#      -movflags +faststart`;
#   2. a 10-minute 16-bit stereo WAV to ALAC in M4A against
#      `ffmpeg -c:a alac out.m4a`, also less start-up: the same figures
#      less those of a 1-second WAV (loading the libraries, and for ours the
#      action registry), which leaves the conversion itself;
#   3. the same movie compressed with the default quality ("HEVC up to
#      1080p") against `ffmpeg -c:v libx265 -preset medium -crf 22 -tag:v hvc1
#      -c:a aac -b:a 192k -movflags +faststart`;
#   4. the same movie to an animated GIF with the default options (its first
#      10 seconds at 10 pictures a second, 480 pixels wide) against ffmpeg
#      with the same filters: fps, a lanczos scale, then a palette per picture
#      and an ordered dither (palettegen stats_mode=single, paletteuse new=1
#      dither=bayer:bayer_scale=5).
#
# Needs ffmpeg, bc and /usr/bin/time. Writes about 400 MB into a temporary folder,
# removed at the end. OSTREL_BENCH_RUNS sets the number of runs (default 2).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/default}"
tool="$build/tools/ostrel-action/ostrel-action"
[[ -x "$tool" ]] || { echo "no ostrel-action in $build; build first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
runs="${OSTREL_BENCH_RUNS:-2}"

work="$(mktemp -d /tmp/ostrel-bench-media.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/theirs"

# once OUTPUT COMMAND... : "seconds kilobytes" of one run that must write OUTPUT.
once() {
    local output="$1"; shift
    rm -f "$output"
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" \
        || { cat "$work/stderr" >&2; exit 1; }
    [[ -f "$output" ]] || { echo "no output $output" >&2; exit 1; }
    cat "$work/time"
}

# compare NAME OURS-OUTPUT THEIRS-OUTPUT -- OURS... -- THEIRS... : runs both
# commands by turns ($runs rounds, so a busy moment hits both alike) and
# reports the fastest run of each and the largest peak memory.
compare() {
    local name="$1" ours_out="$2" theirs_out="$3"; shift 3
    [[ "$1" == "--" ]] && shift
    local ours=() theirs=()
    while [[ "$1" != "--" ]]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    local ob="" om=0 tb="" tm=0 t m
    for ((i = 0; i < runs; i++)); do
        read -r t m < <(once "$ours_out" "${ours[@]}")
        if [[ -z "$ob" ]] || (( $(echo "$t < $ob" | bc -l) )); then ob="$t"; fi
        (( m > om )) && om="$m"
        read -r t m < <(once "$theirs_out" "${theirs[@]}")
        if [[ -z "$tb" ]] || (( $(echo "$t < $tb" | bc -l) )); then tb="$t"; fi
        (( m > tm )) && tm="$m"
    done
    report "$name" "$ob" "$om" "$tb" "$tm"
    last=("$ob" "$om" "$tb" "$tm")
}

report() { # name ours-seconds ours-kb theirs-seconds theirs-kb
    printf '%-34s ours %7.2fs %6d MB   ffmpeg %7.2fs %6d MB   time ratio %.3f   memory ratio %.2f\n' \
        "$1" "$2" "$(( $3 / 1024 ))" "$4" "$(( $5 / 1024 ))" \
        "$(echo "$2 / $4" | bc -l)" "$(echo "$3 / $5" | bc -l)"
}

echo "making inputs in $work ..."
ffmpeg -v error -nostdin -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30,noise=alls=4:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 10 \
    -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/movie.mov"
ffmpeg -v error -nostdin -y -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 600 \
    -ac 2 -c:a pcm_s16le "$work/sound.wav"
ffmpeg -v error -nostdin -y -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 \
    -ac 2 -c:a pcm_s16le "$work/second.wav"

echo
compare "10 s 1080p movie to MP4 (H.264)" "$work/ours/movie.mp4" "$work/theirs/movie.mp4" \
    -- "$tool" run convert.video.mp4 --out "$work/ours" "$work/movie.mov" \
    -- ffmpeg -v error -nostdin -y -i "$work/movie.mov" -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p \
    -c:a aac -b:a 256k -ac 2 -movflags +faststart "$work/theirs/movie.mp4"
compare "10 min WAV to ALAC" "$work/ours/sound.m4a" "$work/theirs/sound.m4a" \
    -- "$tool" run convert.audio.alac --out "$work/ours" "$work/sound.wav" \
    -- ffmpeg -v error -nostdin -y -i "$work/sound.wav" -c:a alac "$work/theirs/sound.m4a"
whole=("${last[@]}")
compare "  1 s WAV to ALAC (start-up)" "$work/ours/second.m4a" "$work/theirs/second.m4a" \
    -- "$tool" run convert.audio.alac --out "$work/ours" "$work/second.wav" \
    -- ffmpeg -v error -nostdin -y -i "$work/second.wav" -c:a alac "$work/theirs/second.m4a"
awk -v o="${whole[0]}" -v om="${whole[1]}" -v t="${whole[2]}" -v tm="${whole[3]}" \
    -v o0="${last[0]}" -v om0="${last[1]}" -v t0="${last[2]}" -v tm0="${last[3]}" 'BEGIN {
    ow = o - o0; tw = t - t0; if (ow < 0.01) ow = 0.01; if (tw < 0.01) tw = 0.01
    printf "%-34s ours %7.2fs %+6.1f MB   ffmpeg %7.2fs %+6.1f MB   time ratio %.3f   (peak memory above start-up)\n",
        "  less start-up", ow, (om - om0) / 1024, tw, (tm - tm0) / 1024, ow / tw }'
compare "10 s 1080p movie compressed (HEVC)" "$work/ours/movie-compressed.mp4" "$work/theirs/movie-hevc.mp4" \
    -- "$tool" run tools.video.compress --option preset=hevc1080 --out "$work/ours" "$work/movie.mov" \
    -- ffmpeg -v error -nostdin -y -i "$work/movie.mov" -c:v libx265 -preset medium -crf 22 -pix_fmt yuv420p \
    -x265-params log-level=error -tag:v hvc1 -c:a aac -b:a 192k -ac 2 -movflags +faststart "$work/theirs/movie-hevc.mp4"
compare "10 s 1080p movie to GIF (480 px)" "$work/ours/movie.gif" "$work/theirs/movie.gif" \
    -- "$tool" run convert.video.gif --out "$work/ours" "$work/movie.mov" \
    -- ffmpeg -v error -nostdin -y -t 10 -i "$work/movie.mov" -filter_complex \
    "fps=10,scale=480:270:flags=lanczos+accurate_rnd+full_chroma_int,format=rgb24,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=bayer:bayer_scale=5" \
    -loop 0 "$work/theirs/movie.gif"
printf 'output sizes: movie ours %s / ffmpeg %s bytes; ALAC ours %s / ffmpeg %s bytes\n' \
    "$(stat -c %s "$work/ours/movie.mp4")" "$(stat -c %s "$work/theirs/movie.mp4")" \
    "$(stat -c %s "$work/ours/sound.m4a")" "$(stat -c %s "$work/theirs/sound.m4a")"
printf 'output sizes: compressed ours %s / ffmpeg %s bytes; GIF ours %s / ffmpeg %s bytes\n' \
    "$(stat -c %s "$work/ours/movie-compressed.mp4")" "$(stat -c %s "$work/theirs/movie-hevc.mp4")" \
    "$(stat -c %s "$work/ours/movie.gif")" "$(stat -c %s "$work/theirs/movie.gif")"
