#!/usr/bin/env bash
# Random keys on the real program: 10,000 bytes from a seeded generator,
# typed in chunks of random size into a small database. The program built
# with AddressSanitizer and UndefinedBehaviorSanitizer (the test build) must
# write no report, never crash or stop responding, and leave data files that
# read: a count line from 0 to 32,767 and whole records behind it. When the
# bytes take it out through the exit screen it is started again; at the end
# SIGTERM ends it. E2E_SEED picks another sequence of bytes.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
rent="$E2E_DATA/RENT.XD"
count="$E2E_DATA/PXMAXREC.XD"
seed=${E2E_SEED:-20261222}
total=10000

export ASAN_OPTIONS="log_path=$E2E_TMP/asan:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="log_path=$E2E_TMP/ubsan:print_stacktrace=1:halt_on_error=1"

# put_record NAME RENT: one 401-byte record: the unit name, a tenant, blank
# address fields, the monthly rent (1.0 × 2^k) in every month, tag "Y".
put_record() {
  local name=$1 exp=$2 i
  printf '%-25s%-40s%-95s' "$name" "TENANT $name" ""
  # RENTINCOME 0, then 16 more amounts of 0, then MONTHLYRENT and the 12 months.
  for ((i = 0; i < 17; i++)); do printf '\0\0\0\0\0\0\0\0'; done
  for ((i = 0; i < 13; i++)); do printf "\\0\\0\\0\\0\\0\\0\\x$exp\\x40"; done
  printf 'Y'
}
{ put_record "ASH 1" 80; put_record "OAK 2" 90; put_record "ELM 3" 70; } >"$rent"
printf ' 3 \r\n' >"$count"
[ "$(stat -c %s "$rent")" = 1203 ] || e2e_fail "the starting RENT.XD is not three records"

# The generator: xorshift32, so the bytes are the same on every machine.
rng=$seed
next_random() {
  rng=$(((rng ^ (rng << 13)) & 0xFFFFFFFF))
  rng=$((rng ^ (rng >> 17)))
  rng=$(((rng ^ (rng << 5)) & 0xFFFFFFFF))
}

# Ctrl+Z is left out: the terminal turns it into a signal that stops the
# program rather than reaching it as a key (Ctrl+C and Ctrl+\ are keys).
is_signal_byte() { [ "$1" = 26 ]; }

# check_reports: no sanitizer wrote a report, nor anything into the log.
check_reports() {
  local f
  for f in "$E2E_TMP"/asan* "$E2E_TMP"/ubsan*; do
    [ -e "$f" ] || continue
    cat "$f" >&2
    e2e_fail "a sanitizer report (seed $seed): $f"
  done
  if grep -lE 'Sanitizer|runtime error' "$E2E_TMP"/state/proplex/*.log 2>/dev/null; then
    cat "$E2E_TMP"/state/proplex/*.log >&2
    e2e_fail "a sanitizer report in the program's log (seed $seed)"
  fi
}

# check_files: the count file holds a count line and RENT.XD whole records
# for at least that many.
check_files() {
  [ -f "$count" ] || e2e_fail "PXMAXREC.XD is gone"
  [ -f "$rent" ] || e2e_fail "RENT.XD is gone"
  local text n size
  text=$(od -An -tx1 "$count" | tr -d ' \n')
  [[ "$text" =~ ^20(3[0-9])+200d0a$ ]] || e2e_fail "PXMAXREC.XD is not a count line: $text"
  n=$(tr -d ' \r\n' <"$count")
  [ "$n" = 0 ] || [[ "$n" =~ ^[1-9][0-9]*$ ]] || e2e_fail "the count '$n' has leading zeros"
  [ "$n" -le 32767 ] || e2e_fail "the count $n is past 32767"
  size=$(stat -c %s "$rent")
  [ $((size % 401)) = 0 ] || e2e_fail "RENT.XD is $size bytes, not whole records"
  [ "$size" -ge $((n * 401)) ] || e2e_fail "RENT.XD holds $((size / 401)) records for a count of $n"
}

# ended: true once the program has ended; a crash or a failure fails the test.
starts=0
ended() {
  [ -s "$E2E_TMP/status" ] || return 1
  e2e_wait_exit
  check_reports
  [ "$E2E_STATUS" = 0 ] || e2e_fail "the program ended with status $E2E_STATUS (seed $seed)"
  return 0
}

start() {
  starts=$((starts + 1))
  e2e_tmux kill-server 2>/dev/null
  e2e_start
  e2e_wait_text "PRESS ANY KEY TO CONTINUE..." 20
}

start
sent=0
while [ "$sent" -lt "$total" ]; do
  next_random
  size=$((rng % 200 + 1))
  [ $((sent + size)) -le "$total" ] || size=$((total - sent))
  chunk=""
  for ((i = 0; i < size; i++)); do
    next_random
    b=$((rng & 0xFF))
    is_signal_byte "$b" && b=$((b + 1))
    printf -v hex '\\x%02x' "$b"
    chunk+=$hex
  done
  printf '%b' "$chunk" >"$E2E_TMP/chunk"
  # Into the terminal as they are: no tmux key names, no line end changes.
  e2e_tmux load-buffer -b keys "$E2E_TMP/chunk"
  e2e_tmux paste-buffer -r -d -b keys -t e2e
  sent=$((sent + size))
  sleep 0.05
  if ended; then
    check_files
    start
  fi
done

# Still alive and answering: SIGTERM ends it in order.
sleep 0.5
ended && start
pid=$(e2e_pid) || e2e_fail "no program to stop"
kill -TERM "$pid"
e2e_wait_exit 20
check_reports
[ "$E2E_STATUS" = 143 ] || e2e_fail "after SIGTERM the status was $E2E_STATUS, not 143 (seed $seed)"
check_files
echo "seed $seed: $total bytes typed, $starts start(s)," \
  "count $(tr -d ' \r\n' <"$count"), RENT.XD $(stat -c %s "$rent") bytes"
exit 0
