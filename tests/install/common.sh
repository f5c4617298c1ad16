# What the install tree's and the package's tests share: a throw-away home,
# failing with a reason, a small picture made here, and the checks that a
# tree's programs start and run an action. Sourced; sets $work.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A 16 × 8 RGB picture, written without any of the tree's code.
make_png() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
w, h = 16, 8
rows = b"".join(b"\0" + b"".join(bytes((x * 15, y * 30, 128)) for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
}

# The width and height a PNG file says it has ("W H").
png_size() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24])) if d[:8]==b"\x89PNG\r\n\x1a\n" else print("not-png")' "$1"
}

# Checks that the programs of the tree at $1 (its "bin" folder) start and
# that one action runs through ostrel-action, loading its family library
# from the tree.
check_programs_run() {
    local bin=$1
    local version
    version=$("$bin/ostreltools" --version) || fail "ostreltools --version failed"
    [[ $version =~ ^OstrelTools\ [0-9]+\.[0-9]+\.[0-9]+\ \([0-9]+\)$ ]] || fail "unexpected version line: $version"
    mkdir -p "$work/in" "$work/out"
    make_png "$work/in/picture.png"
    QT_QPA_PLATFORM=offscreen "$bin/ostrel-action" list --mode convert "$work/in/picture.png" >"$work/list.txt" \
        || fail "ostrel-action list failed"
    grep -qx 'convert.image.jpeg.*' "$work/list.txt" || grep -q '^convert.image.jpeg' "$work/list.txt" \
        || fail "no JPEG conversion offered: $(cat "$work/list.txt")"
    local output
    output=$(QT_QPA_PLATFORM=offscreen "$bin/ostrel-action" run convert.image.jpeg --out "$work/out" "$work/in/picture.png") \
        || fail "the conversion failed"
    [ -f "$output" ] || fail "no output file: $output"
    [ "$(head -c 3 "$output" | od -An -tx1 | tr -d ' \n')" = "ffd8ff" ] || fail "the output is not a JPEG"
    rm -f "$output"
}
