# Sourced by the benchmarks that need a desktop: a throw-away home and an X
# server of their own (Xvfb, no window manager, no compositor), so that they
# never touch the desktop they are started from. Both go when the script ends.
#
#   . "$(dirname "$0")/headless.sh"
#   start_headless 1920x1080

start_headless() {
    local size=$1
    command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 2; }
    headless_work=$(mktemp -d /tmp/ostrel-bench-XXXXXX)
    trap 'stop_headless' EXIT
    export HOME=$headless_work/home XDG_RUNTIME_DIR=$headless_work/runtime
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export OSTREL_NO_TELEMETRY=1
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE

    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$headless_work/display" >"$headless_work/xvfb.log" 2>&1 &
    headless_xvfb=$!
    local display=""
    for _ in $(seq 200); do
        display=$(tr -dc '0-9' <"$headless_work/display" 2>/dev/null || true)
        [ -n "$display" ] && break
        sleep 0.05
    done
    [ -n "$display" ] || { echo "the X server did not start" >&2; exit 1; }
    export DISPLAY=":$display"
}

stop_headless() {
    [ -n "${headless_xvfb:-}" ] && kill "$headless_xvfb" 2>/dev/null || true
    rm -rf "$headless_work"
}
