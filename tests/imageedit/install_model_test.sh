#!/usr/bin/env bash
# scripts/install-model on packages made here (no network): a chunk that does
# not match its digest, or chunks that make another model than the pinned
# one, install nothing, leave what was there and say why; a folder that
# already holds a good model is left alone without looking at any package.
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
pinned=$(sed -n 's/^SOURCE_SHA256 = "\([0-9a-f]*\)"$/\1/p' "$script")
[ ${#pinned} -eq 64 ] || fail "no pinned digest in $script"

# make_package NAME [TAMPER]: a package whose medium model is two chunks; with
# TAMPER the second chunk's bytes differ from the digest it is named by.
make_package() {
    local dir=$work/$1/package/dist a b
    mkdir -p "$dir"
    printf 'first chunk of a model' >"$work/a"
    printf 'second chunk' >"$work/b"
    a=$(sha256sum "$work/a" | cut -d' ' -f1)
    b=$(sha256sum "$work/b" | cut -d' ' -f1)
    cp "$work/a" "$dir/$a"
    cp "$work/b" "$dir/$b"
    [ -n "${2:-}" ] && printf 'second chunK' >"$dir/$b"
    cat >"$dir/resources.json" <<EOF
{"/models/medium": {"chunks": [{"hash": "$a", "offsets": [0, 22]}, {"hash": "$b", "offsets": [22, 34]}],
                    "size": 34, "mime": "application/octet-stream"}}
EOF
    tar czf "$work/$1.tgz" -C "$work/$1" package
}

# An older model already in place, which a refused install must not touch.
models=$work/models
mkdir -p "$models"
printf 'old model' >"$models/isnet.onnx"
printf '{"model": "isnet.onnx", "bytes": 9, "sha256": "%s", "sourceSha256": "older"}\n' \
    "$(sha256sum "$models/isnet.onnx" | cut -d' ' -f1)" >"$models/isnet.json"
before=$(cd "$models" && sha256sum isnet.onnx isnet.json)

make_package tampered tamper
out=$("$script" --package "$work/tampered.tgz" --into "$models" 2>&1)
[ $? -eq 1 ] || fail "a tampered chunk was accepted: $out"
echo "$out" | grep -q "does not match its SHA-256 digest; nothing installed" || fail "tampered chunk said: $out"
[ "$(cd "$models" && sha256sum isnet.onnx isnet.json)" = "$before" ] || fail "a refused install changed the folder"

make_package other
out=$("$script" --package "$work/other.tgz" --into "$models" 2>&1)
[ $? -eq 1 ] || fail "another model was accepted: $out"
echo "$out" | grep -q "does not match the pinned SHA-256 digest; nothing installed" || fail "other model said: $out"
[ "$(cd "$models" && sha256sum isnet.onnx isnet.json)" = "$before" ] || fail "a refused install changed the folder"
[ -z "$(find "$models" -name '.install-*' ! -name .install-lock)" ] || fail "a refused install left scratch files"

# A good model of the pinned source: nothing is fetched or read.
good=$work/good
mkdir -p "$good"
printf 'converted model' >"$good/isnet.onnx"
printf '{"model": "isnet.onnx", "bytes": 15, "sha256": "%s", "sourceSha256": "%s"}\n' \
    "$(sha256sum "$good/isnet.onnx" | cut -d' ' -f1)" "$pinned" >"$good/isnet.json"
out=$("$script" --package "$work/missing.tgz" --into "$good" 2>&1) || fail "a good model was not kept: $out"
echo "$out" | grep -q "installed in $good" || fail "a good model said: $out"

# The same folder with its model damaged is installed anew (here: refused,
# as the package named does not exist).
printf 'converted modeL' >"$good/isnet.onnx"
"$script" --package "$work/missing.tgz" --into "$good" >/dev/null 2>&1 && fail "a damaged model was kept"
echo ok
