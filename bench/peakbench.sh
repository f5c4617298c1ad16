# Sourced by the benchmarks that weigh ostrel-action's peak memory against
# libvips' on one generated picture: sets `side` (the first argument, 16000
# unless given), `root`, `tool` (OSTREL_ACTION, else the default build's),
# checks for vips and GNU time, and makes `work`, a throw-away home and
# runtime folder that goes at the end.
side=${1:-16000}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${OSTREL_ACTION:-$root/build/default/tools/ostrel-action/ostrel-action}
for need in vips /usr/bin/time; do
    command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "build ostrel-action first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen OSTREL_NO_TELEMETRY=1
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
