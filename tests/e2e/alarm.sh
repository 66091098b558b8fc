#!/usr/bin/env bash
# The alarm of the real program: started at 06:59:50 with the alarm at 07:00, its
# start-up announcement ("it is", "six", "fifty", "nine", 4 s a word) runs past
# 07:00 and past the second alarm poll, 13.3 s after the start and so in 07:00
# however late the program started. The alarm waits for the announcement: its file
# plays at the next poll after the announcement's end (20 s), whole, and only once,
# although the poll after that (26.7 s) still falls into 07:00. The ten seconds
# before 07:00 leave a busy machine time to start the program in 06:59.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 4000
e2e_settings "[General]" "Language=1" "Interval=0" \
  "[Alarm]" "Alarm_Enabled=1" "Alarm_Wave=$e2e_work/alarm.wav" "Alarm_Time=07:00" \
  "[Miscellaneous]" "ShowCurrentDate=1"
e2e_start_clock_at "1997-03-05 06:59:50"
e2e_find_window 10

# Whether the fourth alarm poll (26.7 s after the start) has passed with a second to spare.
fourth_poll_passed() {
  local first_start
  first_start=$(awk 'NR == 1 {print $1}' "$e2e_work/words.txt")
  [ -n "$first_start" ] && [ "$(e2e_recorded_ms)" -ge $((first_start + 28000)) ]
}
e2e_poll_words 60 fourth_poll_passed || true
cat "$e2e_work/words.txt"

# The announcement, then the alarm once.
e2e_expect_words "en_itis en_6 en_50 en_9 alarm"

awk '
  NR == 4 { announcement_end = $2 }
  $4 == "alarm" {
    if ($1 < announcement_end) { printf "the alarm began %d ms before the announcement ended\n", announcement_end - $1; bad = 1 }
    if ($1 > announcement_end + 6800) { printf "the alarm began %d ms after the announcement ended, later than the next poll\n", $1 - announcement_end; bad = 1 }
    if ($3 < 970 || $3 > 1030) { printf "the alarm sounded %d ms of its 1000 ms\n", $3; bad = 1 }
  }
  END { exit bad }' "$e2e_work/words.txt" >&2 || e2e_fail "the alarm did not follow the announcement as it should"
echo "PASS"
