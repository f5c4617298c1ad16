#!/usr/bin/env bash
# `cmake --install` gives a complete tree that works from wherever it is
# moved (the programs run an action and a conversion through the document
# worker, each from the moved tree): the programs, every library of the build (the action families the
# catalogue opens at run time among them), the document worker, the desktop
# entry, the icons and the AppStream file, each checked by the desktop's own
# validators. A build tree's own desktop entry (scripts/run) validates too.
#
#   installtree_test.sh BUILD_DIR SOURCE_DIR
build=$1
source=$2
. "$(dirname "$0")/common.sh"

cmake --install "$build" --prefix "$work/tree" >/dev/null || fail "cmake --install failed"
tree=$work/tree

# What the tree holds, and nothing of the build's own (tests, tools).
[ "$(cd "$tree/bin" && ls | tr '\n' ' ')" = "ostrel-action ostreltools " ] \
    || fail "bin holds: $(ls "$tree/bin")"
private=$tree/lib/ostreltools
[ -x "$private/ostrel-office-worker" ] || fail "no document worker in lib/ostreltools"
for built in "$build"/lib/libostrel_*.so; do
    name=$(basename "$built")
    [ -f "$private/$name" ] || fail "$name is not installed"
    [ -x "$private/$name" ] && fail "$name is installed executable"
done
[ "$(ls "$private" | grep -c '^libostrel_family_')" -ge 7 ] || fail "the action families are missing"
[ "$(find "$tree" -path "$tree/share" -prune -o -type f -print | wc -l)" -eq \
  "$(( 2 + 1 + $(ls "$build"/lib/libostrel_*.so | wc -l) ))" ] || fail "unexpected files: $(find "$tree" -type f)"

# Every program and library finds the others through its own folder only.
while IFS= read -r file; do
    if head -c 4 "$file" | grep -q 'ELF'; then
        readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p' | tr ':' '\n' | while IFS= read -r entry; do
            [[ -z $entry || $entry == '$ORIGIN'* ]] || fail "$file searches $entry"
        done || exit 1
    fi
done < <(find "$tree/bin" "$private" -type f)

# The desktop entry: the launcher and the handler of "ostreltools:" links.
entry=$tree/share/applications/ostreltools.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
for line in 'Exec=ostreltools %u' 'Icon=ostreltools' 'StartupWMClass=OstrelTools' \
            'MimeType=x-scheme-handler/ostreltools;' 'Type=Application'; do
    grep -qxF "$line" "$entry" || fail "the entry lacks $line"
done

# The brand mark in the icon theme: the original and pictures of each size.
icons=$tree/share/icons/hicolor
cmp -s "$icons/scalable/apps/ostreltools.svg" "$source/resources/brandmark.svg" || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
    png=$icons/${size}x${size}/apps/ostreltools.png
    [ -f "$png" ] || fail "no ${size} px icon"
    [ "$(png_size "$png")" = "$size $size" ] || fail "$png is $(png_size "$png")"
done

# The AppStream description, alone and with the entry and icons it names.
metainfo=$tree/share/metainfo/app.ostreltools.OstrelTools.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo file"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli rejects the tree"
grep -q "<release version=\"$("$tree/bin/ostreltools" --version | sed 's/^[^ ]* \([^ ]*\).*/\1/')\"" "$metainfo" \
    || fail "the metainfo file names another release"

# Moved somewhere else, the tree still works, on its own libraries.
mv "$tree" "$work/moved tree"
tree="$work/moved tree"
ldd "$tree/bin/ostreltools" "$tree/bin/ostrel-action" | grep -E 'libostrel|not found' >"$work/ldd.txt"
grep -q 'not found' "$work/ldd.txt" && fail "unresolved libraries: $(grep 'not found' "$work/ldd.txt")"
grep -v -F -e "$tree/lib/ostreltools/" -e "$tree/bin/../lib/ostreltools/" "$work/ldd.txt" \
    && fail "libraries from outside the moved tree"
check_programs_run "$tree/bin"
# The document worker is started from the moved tree too (not from the build
# tree, which still holds one): a conversion through the office suite.
printf '{\\rtf1\\ansi Hello}' >"$work/in/note.rtf"
# Under the address sanitizer, its leak checker stops the program's threads
# with ptrace at exit, which a program already traced cannot do: it is left
# out of this one run (the same conversion is leak-checked by the document
# tests).
output=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=execve -o "$work/exec.txt" \
    "$tree/bin/ostrel-action" run convert.document.docx --out "$work/out" "$work/in/note.rtf") \
    || fail "the conversion through the office failed"
[ "$(head -c 2 "$output")" = "PK" ] || fail "the conversion wrote no Word document"
grep -F 'ostrel-office-worker"' "$work/exec.txt" | grep -qF "execve(\"$tree/lib/ostreltools/ostrel-office-worker\"" \
    || fail "the worker started is not the tree's: $(grep -F ostrel-office-worker "$work/exec.txt")"

# scripts/run's entry for a build tree: valid, and registered for the links.
XDG_DATA_HOME=$work/data "$source/scripts/install-desktop-entry" "$work/a b\$c/ostreltools" \
    || fail "install-desktop-entry failed"
desktop-file-validate "$work/data/applications/ostreltools.desktop" || fail "the build tree's entry is invalid"
grep -qxF "Exec=\"$work/a b\\\\\$c/ostreltools\" %u" "$work/data/applications/ostreltools.desktop" \
    || fail "the build tree's entry starts $(grep ^Exec= "$work/data/applications/ostreltools.desktop")"
grep -qxF 'x-scheme-handler/ostreltools=ostreltools.desktop;' "$work/data/applications/mimeinfo.cache" \
    || fail "the build tree's entry does not handle ostreltools: links"
echo ok
