#!/usr/bin/env bash
# The speaker of the real binary through a PulseAudio server of the test's
# own: the title screen's sound effect, recorded from the server's null
# sink, holds its seven notes at their frequencies, a timer tick each.
set -u
source "$(dirname "$0")/lib.sh"
support=$(cd "$(dirname "$0")/../support" && pwd)
probe=${2:?usage: sound_test.sh PROPLEX TONE_PROBE}

pulse=$(mktemp -d "${TMPDIR:-/tmp}/proplex-pulse.XXXXXX")
rec_pid=""
stop_all() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  "$support/private_pulse.sh" stop "$pulse"
  rm -rf "$pulse"
  e2e_cleanup
}
e2e_init "$1"
trap stop_all EXIT
if ! PULSE_SERVER=$("$support/private_pulse.sh" start "$pulse"); then
  echo "SKIP: no PulseAudio server of our own can run here" >&2
  exit 77
fi
export PULSE_SERVER PULSE_RUNTIME_PATH="$pulse/runtime"

parec -d proplex_test.monitor --raw --format=s16le --rate=48000 --channels=1 --latency-msec=20 >"$pulse/rec.raw" &
rec_pid=$!
for _ in $(seq 100); do [ -s "$pulse/rec.raw" ] && break; sleep 0.05; done

e2e_start --sound=auto
e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
sleep 1  # the effect has been played out
kill "$rec_pid"
wait "$rec_pid" 2>/dev/null
rec_pid=""
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"

# Sound effect 10: 220, 330, 440, 660, 880, 1319, 1760 Hz, a tick each.
mapfile -t tones < <("$probe" "$pulse/rec.raw" 2000)
[ "${#tones[@]}" -eq 7 ] || e2e_fail "heard ${#tones[@]} notes, not 7: ${tones[*]}"
want=(220 330 440 660 880 1319 1760)
for i in "${!want[@]}"; do
  read -r start len freq <<<"${tones[$i]}"
  echo "asked ${want[$i]} Hz 54.9 ms; heard $freq Hz $len ms"
  awk -v f="$freq" -v w="${want[$i]}" 'BEGIN { exit !(f > w * 0.99 && f < w * 1.01) }' ||
    e2e_fail "note $i at $freq Hz, not ${want[$i]}"
  # A tick is 54.9 ms. The program's waits run on the real clock, so a busy
  # machine may wake it a little late; a note of the wrong length is off by
  # whole ticks, far more than that.
  awk -v l="$len" 'BEGIN { exit !(l > 54.9 - 15 && l < 54.9 + 15) }' ||
    e2e_fail "note $i lasted $len ms, not a tick"
done
log=$(cat "$E2E_TMP/state/proplex/proplex.log" 2>/dev/null)
[ -z "$log" ] || e2e_fail "the sound devices said: $log"
e2e_type 6
e2e_keys Enter
e2e_wait_text "PRESS ANY KEY TO ENTER DOS..."
e2e_type x
e2e_wait_exit
echo "sound_test: all checks passed"
