#!/usr/bin/env bash
# Signed-in benchmark of tavro_client on a virtual X server against the local chat service
# seeded with 2,000 conversations (tavro_dev_server --seed 1999 plus the demo chat).
#   bench/signed_in/run.sh [build dir] [runs]   (a development build: -DTAVRO_DEV_BUILD=ON)
# Per run, fresh profile: sign in from the keyboard and read the resident memory 5 s after the
# account is ready; close, start again on the saved session and time the launch until the
# restored account is ready (the status file says "status=ready"). Prints every run and the
# medians.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
runs=${2:-5}
client=$build/tavro_client
probe=$build/bench/x11_probe
server=$build/tavro_dev_server
[ -x "$client" ] && [ -x "$probe" ] && [ -x "$server" ] || { echo "build tavro_client, x11_probe and tavro_dev_server first" >&2; exit 2; }

display=""
for n in $(seq 120 199); do
  [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
"$server" --seed 1999 >"$work/server.log" 2>&1 &
chat=$!
trap 'kill $xvfb $chat 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && grep -q '^api_base=' "$work/server.log" && break; sleep 0.05; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb
export TAVRO_TEST_API_BASE=$(sed -n 's/^api_base=//p' "$work/server.log" | head -1)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
launch() { # profile log
  LOCALAPPDATA=$1 HOME=$1 XDG_CONFIG_HOME=$1/.config XDG_CACHE_HOME=$1/.cache \
    TAVRO_STATUS_FILE=$1/status.txt "$client" >"$2" 2>&1 &
  echo $!
}
ready() { # profile timeout-seconds
  for _ in $(seq $(($2 * 20))); do grep -q 'status=ready' "$1/status.txt" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
stop() {
  "$probe" close "$1" || true
  timeout 10 tail --pid="$1" -f /dev/null || kill "$1"
  wait "$1" 2>/dev/null
}

printf "%-4s %12s %14s\n" run "RSS MB" "restore ms"
for run in $(seq "$runs"); do
  profile=$work/profile-$run
  mkdir -p "$profile"
  pid=$(launch "$profile" "$work/client-$run.log")
  "$probe" mapped "$pid" 20000 >/dev/null || { echo "run $run: no window" >&2; exit 1; }
  sleep 1
  "$probe" type "$pid" '\talice\ttavro123\t ' || true
  ready "$profile" 20 || { echo "run $run: not signed in" >&2; exit 1; }
  sleep 5
  rss=$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
  stop "$pid"

  rm -f "$profile/status.txt"
  start=$(date +%s%N)
  pid=$(launch "$profile" "$work/restore-$run.log")
  ready "$profile" 20 || { echo "run $run: no restore" >&2; exit 1; }
  restore=$(( ($(date +%s%N) - start) / 1000000 ))
  stop "$pid"
  printf "%-4s %12s %14s\n" "$run" "$rss" "$restore"
  echo "$rss $restore" >>"$work/results"
done
printf "%-4s %12s %14s\n" median "$(cut -d' ' -f1 "$work/results" | median)" "$(cut -d' ' -f2 "$work/results" | median)"
