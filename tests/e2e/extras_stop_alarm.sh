#!/usr/bin/env bash
# hourherald --stop-alarm: without a running clock it says so and exits 1; with a
# clock whose alarm rings (a 20 s ring, repeating every minute) it exits 0 and the
# ring stops at once.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_expect_no_clock --stop-alarm "no clock is running"

e2e_start_ringing_clock "1997-03-05 06:59:58" "Alarm_Repeat=1"
e2e_later_start --stop-alarm || e2e_fail "--stop-alarm with a ringing clock failed"
sleep 3
e2e_words
cat "$e2e_work/words.txt"
e2e_expect_words "alarm"
e2e_expect_ring_stopped "--stop-alarm did not stop the ring"
echo "PASS"
