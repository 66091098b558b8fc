#!/usr/bin/env bash
# hourherald --snooze: without a running clock it says so and exits 1; with a clock
# whose alarm rings (a 20 s ring, Snooze_Minutes=1) it exits 0, the ring stops at once
# and rings again in the next minute; while nothing rings it exits 1.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

rings_heard() {  # whether $1 rings of the alarm have been heard
  [ "$(awk '$4 == "alarm"' "$e2e_work/words.txt" | wc -l)" -ge "$1" ]
}

e2e_expect_no_clock --snooze "no clock is running"

e2e_start_ringing_clock "1997-03-05 06:59:57" "Snooze_Minutes=1"
e2e_later_start --snooze || e2e_fail "--snooze with a ringing clock failed"
sleep 2
status=0
e2e_later_start --snooze 2>"$e2e_work/snooze.err" || status=$?
[ "$status" -eq 1 ] || e2e_fail "--snooze with nothing ringing exited $status, not 1"
grep -q "nothing to snooze" "$e2e_work/snooze.err" || e2e_fail "--snooze with nothing ringing said: $(cat "$e2e_work/snooze.err")"
# The ring comes back at 07:01, at most a minute after the snooze.
e2e_poll_words 75 rings_heard 2 || e2e_fail "the snoozed alarm did not ring again"
cat "$e2e_work/words.txt"
e2e_expect_ring_stopped "--snooze did not stop the ring"
echo "PASS"
