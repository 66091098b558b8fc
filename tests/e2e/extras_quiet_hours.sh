#!/usr/bin/env bash
# Quiet hours from 22:00 to 07:00 in the real program: started at 23:15 it says
# nothing, neither at start-up nor at the interval; started at 06:59:56 it stays
# silent for 06:59 and speaks 07:00, the first minute after the quiet hours.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 300
e2e_settings "[General]" "Language=1" "Interval=1" \
  "[Extras]" "Quiet_Hours_Enabled=1" "Quiet_From=22:00" "Quiet_Until=07:00"

e2e_start_clock_at "1997-03-05 23:15:00"
e2e_find_window 10
sleep 8
e2e_words
cat "$e2e_work/words.txt"
e2e_expect_words "" "in the 8 s after a start at 23:15, in the quiet hours"
e2e_stop_pid "$e2e_clock_pid"
e2e_remove_fake_time_objects "$e2e_clock_pid"

e2e_start_clock_at "1997-03-05 06:59:56"
e2e_find_window 10
e2e_wait_for_words 3 20
e2e_expect_words "en_itis en_7 en_oclck" "after a start at 06:59:56"
echo "PASS"
