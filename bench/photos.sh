# Sourced by the picture benchmarks: photo-like JPEGs made with libvips.
#
#   make_photos FOLDER COUNT WIDTH HEIGHT QUALITY
#
# Writes FOLDER/src/photo-1.jpg ... photo-COUNT.jpg: colour noise softened
# into something between film grain and a photo, each a little different
# in brightness and tint, at JPEG quality QUALITY, on every core. Uses
# FOLDER for its intermediate files (removed after).
make_photos() {
    local work=$1 count=$2 width=$3 height=$4 quality=$5
    mkdir -p "$work/src"
    for band in r g b; do
        vips gaussnoise "$work/noise-$band.v" "$width" "$height" --mean 128 --sigma 50
    done
    vips bandjoin "$work/noise-r.v $work/noise-g.v $work/noise-b.v" "$work/noise.v"
    vips gaussblur "$work/noise.v" "$work/soft.v" 1.5
    vips copy "$work/soft.v" "$work/base.v" --interpretation srgb
    seq 1 "$count" | xargs -P "$(nproc)" -I{} sh -c \
        'vips linear "$0/base.v" "$0/src/photo-$1.jpg[Q=$2]" "1.0$(($1 % 7)) 0.9$(($1 % 5)) 1" "$(($1 % 11)) 0 0" --uchar' \
        "$work" {} "$quality"
    rm -f "$work"/noise-?.v "$work/noise.v" "$work/soft.v" "$work/base.v"
}
