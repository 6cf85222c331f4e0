#!/usr/bin/env bash
# Start-up benchmark of tavro_client on a virtual X server, fresh profile per run.
#   bench/startup/run.sh [build dir] [runs]   (a development build: -DTAVRO_DEV_BUILD=ON)
# Per run: the time from launch to the first mapped window, the resident memory 5 s later,
# the CPU use over 10 s at the login screen (a loopback server passes the version gate), and over 5 s after the window is taken off the
# screen (as minimising does). Prints every run and the medians.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
runs=${2:-5}
client=$build/tavro_client
probe=$build/bench/x11_probe
[ -x "$client" ] && [ -x "$probe" ] || { echo "build tavro_client and x11_probe first" >&2; exit 2; }

display=""
for n in $(seq 120 199); do
  [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb

# A loopback server that passes the version gate, so every run reaches the login screen.
command -v python3 >/dev/null || { echo "python3 is needed for the version server" >&2; exit 2; }
python3 - "$work/port" <<'PY' &
import http.server, json, sys
class Gate(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        ok = self.path.startswith("/api/app/version")
        body = json.dumps({"update_required": False} if ok else {"error": {"code": "not_found"}}).encode()
        self.send_response(200 if ok else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Gate)
open(sys.argv[1], "w").write(str(server.server_port))
server.serve_forever()
PY
gate=$!
trap 'kill $xvfb $gate 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
export TAVRO_TEST_API_BASE="http://127.0.0.1:$(cat "$work/port")/api"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU use of $1 over $2 seconds, in percent of one core.
cpu_percent() {
  local a b
  a=$(cpu_ticks "$1"); sleep "$2"; b=$(cpu_ticks "$1")
  awk -v d=$((b - a)) -v t="$ticks" -v s="$2" 'BEGIN { printf "%.2f", 100 * d / (t * s) }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-4s %10s %10s %10s %12s\n" run "first ms" "RSS MB" "CPU %" "hidden CPU %"
for run in $(seq "$runs"); do
  profile=$work/profile-$run
  mkdir -p "$profile"
  start=$(date +%s%N)
  LOCALAPPDATA=$profile HOME=$profile XDG_CONFIG_HOME=$profile/.config \
    XDG_CACHE_HOME=$profile/.cache "$client" >"$work/client-$run.log" 2>&1 &
  pid=$!
  if ! "$probe" mapped "$pid" 20000 >/dev/null; then
    echo "run $run: no window (see $work/client-$run.log)" >&2
    cat "$work/client-$run.log" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  first=$(( ($(date +%s%N) - start) / 1000000 ))
  sleep 5
  rss=$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
  busy=$(cpu_percent "$pid" 10)
  "$probe" iconify "$pid" || true
  sleep 1
  hidden=$(cpu_percent "$pid" 5)
  "$probe" close "$pid" || true
  timeout 10 tail --pid="$pid" -f /dev/null || kill "$pid"
  wait "$pid" 2>/dev/null
  printf "%-4s %10s %10s %10s %12s\n" "$run" "$first" "$rss" "$busy" "$hidden"
  echo "$first $rss $busy $hidden" >>"$work/results"
done
printf "%-4s %10s %10s %10s %12s\n" median \
  "$(cut -d' ' -f1 "$work/results" | median)" "$(cut -d' ' -f2 "$work/results" | median)" \
  "$(cut -d' ' -f3 "$work/results" | median)" "$(cut -d' ' -f4 "$work/results" | median)"
