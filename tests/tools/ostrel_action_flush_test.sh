#!/usr/bin/env bash
# An output reaches the disk before it takes its name, and its name after: a
# traced run flushes the finished file inside its hidden claim (fdatasync),
# then moves it to its name, then flushes the folder (fsync). A power cut
# between any two steps leaves the old state or the whole new file, never
# an empty or partial file under the output's name.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/out"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '# Notes\n\nA line.\n' >"$work/notes.md"
# The address sanitizer's leak checker cannot stop a traced program's
# threads at exit: it is left out of this one run.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -y \
    -e trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,link,linkat -o "$work/trace.txt" \
    "$tool" run convert.document.html --out "$work/out" "$work/notes.md" >/dev/null \
    || fail "the conversion failed"
[ -s "$work/out/notes.html" ] || fail "no output"

line() { grep -n -m1 -E "$1" "$work/trace.txt" | cut -d: -f1; }
flushed=$(line "fdatasync\([0-9]+</.*/\.ostrel-claim-[0-9a-f]{32}/notes\.html>")
named=$(line "rename.*\"$work/out/notes\.html\"")
folder=$(line "fsync\([0-9]+<$work/out>")
[ -n "$flushed" ] || fail "the file was never flushed: $(cat "$work/trace.txt")"
[ -n "$named" ] || fail "the file was never moved to its name: $(cat "$work/trace.txt")"
[ -n "$folder" ] || fail "the folder was never flushed: $(cat "$work/trace.txt")"
[ "$flushed" -lt "$named" ] || fail "named before its data was flushed: $(cat "$work/trace.txt")"
[ "$named" -lt "$folder" ] || fail "the folder was flushed before the name was given: $(cat "$work/trace.txt")"
echo ok
