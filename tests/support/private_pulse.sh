#!/usr/bin/env bash
# A PulseAudio server of the test's own in a folder, with one null sink
# "proplex_test" whose monitor can be recorded, and its own socket, state
# and runtime folders; the machine's own server, if any, is not touched.
#
#   private_pulse.sh start DIR   starts it; prints the server for PULSE_SERVER
#   private_pulse.sh stop DIR    stops it
#
# start fails with status 77 and a message when pulseaudio cannot run here.
set -u
cmd=${1:-}
dir=${2:-}
source "$(dirname "$0")/private_server.sh"

command -v pulseaudio >/dev/null 2>&1 || { echo "private_pulse: pulseaudio is not installed" >&2; exit 77; }
mkdir -p "$dir"/{home,runtime,state}
chmod 700 "$dir/runtime"
cat >"$dir/server.pa" <<CONF
load-module module-null-sink sink_name=proplex_test format=s16le rate=48000 channels=1
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
set-default-sink proplex_test
CONF
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
  pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=stderr --log-level=error >"$dir/pulse.log" 2>&1 &
private_server_started $! "$dir/native" "$dir/pulse.log"
echo "unix:$dir/native"
