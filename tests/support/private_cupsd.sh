#!/usr/bin/env bash
# A CUPS server of the test's own in a folder: its own configuration, socket,
# spool, state and logs, and one queue "proplex-test" whose device is a
# backend of our own that keeps each job it receives in DIR/jobs/ as
# JOB.data (the bytes as they arrived), JOB.title (the job's title) and
# JOB.options (its options).
#
#   private_cupsd.sh start DIR   starts it; prints the socket for CUPS_SERVER
#   private_cupsd.sh stop DIR    stops it
#
# start fails with status 77 and a message when cupsd cannot run here.
set -u
cmd=${1:-}
dir=${2:-}
source "$(dirname "$0")/private_server.sh"
sock="$dir/cups.sock"

for tool in cupsd lpadmin; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
    { echo "private_cupsd: $tool is not installed" >&2; exit 77; }
done
PATH=$PATH:/usr/sbin
libdir=/usr/lib/cups

mkdir -p "$dir"/{bin/backend,spool/tmp,state,cache,log,jobs,etc}
# The system's helpers beside the test's own backend, those that are there:
# the queue is raw, so it needs no filter, and the filters come with a
# package of their own.
for sub in filter daemon notifier driver monitor; do
  [ -e "$libdir/$sub" ] && ln -sfn "$libdir/$sub" "$dir/bin/$sub"
done
cat >"$dir/bin/backend/proplextest" <<'SH'
#!/bin/sh
# Without arguments: the device list (none). Otherwise: job user title copies options [file].
[ $# -eq 0 ] && exit 0
out=${DEVICE_URI#proplextest:}
printf '%s' "$3" >"$out/$1.title"
printf '%s' "$5" >"$out/$1.options"
if [ $# -ge 6 ]; then cat "$6"; else cat; fi >"$out/$1.data.part" || exit 1
mv "$out/$1.data.part" "$out/$1.data"
SH
# A backend only root may run is run as root, so it can write the folder.
chmod 0700 "$dir/bin/backend/proplextest"

cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir/etc
ServerBin $dir/bin
DataDir /usr/share/cups
RequestRoot $dir/spool
TempDir $dir/spool/tmp
StateDir $dir/state
CacheDir $dir/cache
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
FileDevice No
Sandboxing Relaxed
CONF
cat >"$dir/cupsd.conf" <<CONF
Listen $sock
LogLevel info
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
private_server_started $! "$sock" "$dir/log/cupsd.out" "$dir/log/error_log"
export CUPS_SERVER=$sock
if ! lpadmin -p proplex-test -E -v "proplextest:$dir/jobs" >"$dir/log/lpadmin.out" 2>&1; then
  echo "private_cupsd: the test queue could not be made:" >&2
  cat "$dir/log/lpadmin.out" >&2
  "$0" stop "$dir"
  exit 77
fi
echo "$sock"
