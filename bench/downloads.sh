#!/usr/bin/env bash
# Media-link download benchmark: the Video petal through ostrel-action, asking
# a stand-in media-link service on loopback and saving the file it points at,
# side by side with curl fetching the same file from the same server. Prints
# the best wall time of a few runs of each, the ratio (ours / curl; below 1
# means we are faster) for the whole run and for the work beyond starting up
# (the same run of a one-byte file subtracted: in the application the petals
# run in a process that has long been started), and the peak memory of each.
#
#   bench/downloads.sh [BUILD_DIR]      (default: build/default)
#
# Needs python3, curl and GNU time. Writes a 1 GiB file into a temporary
# folder (twice, for the outputs), removed at the end. Nothing leaves loopback.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/default}"
tool="$build/tools/ostrel-action/ostrel-action"
[[ -x "$tool" ]] || { echo "no ostrel-action in $build; build first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen OSTREL_NO_TELEMETRY=1
runs="${OSTREL_BENCH_RUNS:-3}"
size_mib="${OSTREL_BENCH_MIB:-1024}"

work="$(mktemp -d /tmp/ostrel-bench-dl.XXXXXX)"
server_pid=""
cleanup() { [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

head -c $((size_mib * 1048576)) /dev/urandom > "$work/file.bin"
echo -n x > "$work/tiny.bin"

# The stand-in service: POST /api/ answers with a tunnel to /file.bin (to
# /tiny.bin for a link holding "tiny"); GET serves the file with sendfile.
cat > "$work/server.py" <<'PY'
import http.server, json, os, sys, socketserver
root = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        name = "tiny.bin" if "tiny" in request.get("url", "") else "file.bin"
        body = json.dumps({"status": "tunnel", "url": "http://127.0.0.1:%d/%s" % (self.server.server_port, name),
                           "filename": "clip.bin"}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        path = os.path.join(root, os.path.basename(self.path))
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as f:
            os.sendfile(self.wfile.fileno(), f.fileno(), 0, size)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
print(server.server_port, flush=True)
server.serve_forever()
PY
coproc SERVER { exec python3 "$work/server.py" "$work"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
export OSTREL_MEDIA_API_BASES="http://127.0.0.1:$port/api/"

# best_of N COMMAND... : the fastest wall time of N runs, in seconds.
best_of() {
    local n="$1"; shift
    local best=""
    for ((i = 0; i < n; i++)); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        local start end t
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
        if [[ -z "$best" ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best="$t"; fi
    done
    printf '%.3f' "$best"
}

# peak_kib COMMAND... : the peak resident memory of one run, in KiB.
peak_kib() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    cat "$work/rss"
}

ours=(env "$tool" run download.video --out "$work/out" "https://vimeo.com/1")
theirs=(curl -s -o "$work/out/clip.bin" "http://127.0.0.1:$port/file.bin")
ours0=(env "$tool" run download.video --out "$work/out" "https://vimeo.com/tiny")
theirs0=(curl -s -o "$work/out/clip.bin" "http://127.0.0.1:$port/tiny.bin")

# A check that ours saved the whole file.
mkdir -p "$work/out"
"${ours[@]}" >/dev/null || { echo "the download failed" >&2; exit 1; }
cmp -s "$work/file.bin" "$work/out/clip.bin" || { echo "the saved file differs" >&2; exit 1; }

echo "machine: $(nproc) cores; $(uptime | sed 's/.*load/load/')"
o=$(best_of "$runs" "${ours[@]}")
t=$(best_of "$runs" "${theirs[@]}")
o0=$(best_of "$runs" "${ours0[@]}")
t0=$(best_of "$runs" "${theirs0[@]}")
om=$(peak_kib "${ours[@]}")
tm=$(peak_kib "${theirs[@]}")
awk -v o="$o" -v t="$t" -v o0="$o0" -v t0="$t0" -v om="$om" -v tm="$tm" -v mib="$size_mib" 'BEGIN {
    ow = o - o0; tw = t - t0; if (ow < 0.001) ow = 0.001; if (tw < 0.001) tw = 0.001
    printf "%d MiB link download   ours %7.3fs  curl %7.3fs  ratio %.2f\n", mib, o, t, o / t
    printf "less start             ours %7.3fs  curl %7.3fs  ratio %.2f\n", ow, tw, ow / tw
    printf "peak memory            ours %7.1f MiB  curl %7.1f MiB\n", om / 1024, tm / 1024
}'
