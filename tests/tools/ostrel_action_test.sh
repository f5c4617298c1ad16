#!/usr/bin/env bash
# ostrel-action's command-line contract: usage errors exit 2, unknown actions
# exit 2, listing works on any file and offers only petals that can succeed.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments should exit 2"
"$tool" list --mode nonsense a.png >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown mode should exit 2"
printf 'x' > "$work/a.txt"
"$tool" list "$work/a.txt" >/dev/null || fail "list should succeed"
# "Tags" for pictures whose metadata can be rewritten, not for GIF or BMP.
printf 'GIF89a\001\000\001\000\000\000\000;' > "$work/a.gif"
printf 'BM' > "$work/a.bmp"
printf '\377\330\377\340' > "$work/a.jpg"
for name in a.gif a.bmp; do
    "$tool" list --mode tools "$work/$name" | grep -q '^tools.metadata.edit' && fail "Tags offered for $name"
done
"$tool" list --mode tools "$work/a.jpg" | grep -q '^tools.metadata.edit' || fail "Tags not offered for a JPEG"
"$tool" run no.such.action "$work/a.txt" >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown action should exit 2"
echo ok
