# What private_cupsd.sh and private_pulse.sh share; source it after setting
# cmd (start or stop) and dir (the server's folder, made absolute here).
# A stop request stops the server whose process id is in DIR/server.pid and
# exits; private_server_started waits for the server's socket.
[ -n "${cmd:-}" ] && [ -n "${dir:-}" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

case $cmd in
stop)
  if [ -s "$dir/server.pid" ]; then
    pid=$(cat "$dir/server.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$dir/server.pid"
  fi
  exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

# private_server_started PID SOCKET LOG...: true once the server started as
# PID listens on SOCKET; otherwise says why (the logs' last lines), stops it
# and exits 77, the tests' status for "cannot run here".
private_server_started() {
  local pid=$1 sock=$2
  shift 2
  echo "$pid" >"$dir/server.pid"
  for _ in $(seq 100); do
    [ -S "$sock" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$(basename "$0" .sh): the server did not start here:" >&2
  cat "$@" 2>/dev/null | tail -5 >&2
  "$0" stop "$dir"
  exit 77
}
