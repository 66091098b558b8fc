#!/usr/bin/env bash
# An alarm file of 4 GB (a sparse WAVE file: a 20 s tone, then 27 hours of silence)
# rings in little memory: the clock streams it from disk in pieces. While it rings
# the clock's resident memory grows by at most 16 MB, --stop-alarm is answered at once
# and the ring stops.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

rss_kb() {  # the clock's resident memory in kB
  awk '$1 == "VmRSS:" { print $2 }' "/proc/$e2e_clock_pid/status"
}

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 300
"$HH_E2E_PROBE" tone "$e2e_work/tone.wav" "$e2e_alarm_hz" 20000
# The tone's samples stay the first of the file; its sizes say 4 GB.
python3 - "$e2e_work/tone.wav" "$e2e_work/long.wav" <<'PY' || e2e_fail "could not write the 4 GB file"
import struct, sys
tone = open(sys.argv[1], "rb").read()
data = tone.index(b"data")
size = 0xFFFFFF00 - data
with open(sys.argv[2], "wb") as out:
    out.write(tone[:4] + struct.pack("<I", data + 4 + size - 8) + tone[8:data + 4] + struct.pack("<I", size))
    out.write(tone[data + 8:])
    out.truncate(data + 8 + size)
PY
e2e_settings "[General]" "Language=1" "Interval=0" \
  "[Alarm]" "Alarm_Enabled=1" "Alarm_Wave=$e2e_work/long.wav" "Alarm_Time=07:00" \
  "[Miscellaneous]" "NoTimeAtStartUp=1"
e2e_start_clock_at "1997-03-05 06:59:57"
e2e_find_window 10
sleep 1
before=$(rss_kb)
e2e_wait_heard alarm 2500 30 "the 4 GB alarm file did not ring"
during=$(rss_kb)
echo "resident memory: ${before} kB before the ring, ${during} kB while it rings"
[ $((during - before)) -le 16384 ] || e2e_fail "the ring took $((during - before)) kB more memory"

start_ns=$(date +%s%N)
e2e_later_start --stop-alarm || e2e_fail "--stop-alarm failed"
answer_ms=$((($(date +%s%N) - start_ns) / 1000000))
echo "--stop-alarm answered in ${answer_ms} ms"
# The clock does not read the file while it stops it: a wide margin for busy cores.
[ "$answer_ms" -le 2000 ] || e2e_fail "--stop-alarm took ${answer_ms} ms"
sleep 2
e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
e2e_words
cat "$e2e_work/words.txt"
e2e_expect_words "alarm"
e2e_expect_ring_stopped "--stop-alarm did not stop the ring"
echo "PASS"
