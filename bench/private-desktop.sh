# Sourced by the benchmarks that run the application: a throw-away home in
# the folder given and an X server of its own (Xvfb, no window manager) on a
# display it picks itself, so that a benchmark never touches the desktop it
# is started from. Sets HOME, the XDG folders, DISPLAY and xvfb_pid (the
# caller kills it when it ends).
start_private_desktop() {
    local work=$1
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export OSTREL_NO_TELEMETRY=1
    unset QT_QPA_PLATFORM
    command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 2; }
    Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local display=""
    for _ in $(seq 200); do
        display=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
        [ -n "$display" ] && break
        sleep 0.05
    done
    [ -n "$display" ] || { echo "the X server did not start" >&2; exit 1; }
    export DISPLAY=":$display"
}
