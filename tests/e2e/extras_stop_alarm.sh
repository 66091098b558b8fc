#!/usr/bin/env bash
# hourherald --stop-alarm: without a running clock it says so and exits 1; with a
# clock whose alarm rings (a 20 s ring, repeating every minute) it exits 0 and the
# ring stops at once.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_expect_no_clock --stop-alarm "no clock is running"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 300
"$HH_E2E_PROBE" tone "$e2e_work/alarm.wav" "$e2e_alarm_hz" 20000
e2e_settings "[General]" "Language=1" "Interval=0" \
  "[Alarm]" "Alarm_Enabled=1" "Alarm_Wave=$e2e_work/alarm.wav" "Alarm_Time=07:00" \
  "[Miscellaneous]" "NoTimeAtStartUp=1" "[Extras]" "Alarm_Repeat=1"
e2e_start_clock_at "1997-03-05 06:59:58"
e2e_find_window 10
e2e_wait_heard alarm 2000 20 "the alarm did not ring"
e2e_later_start --stop-alarm || e2e_fail "--stop-alarm with a ringing clock failed"
sleep 3
e2e_words
cat "$e2e_work/words.txt"
e2e_expect_words "alarm"
e2e_expect_ring_stopped "--stop-alarm did not stop the ring"
echo "PASS"
