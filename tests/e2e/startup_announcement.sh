#!/usr/bin/env bash
# The start-up announcement of the real program: started at 09:04:50 with English,
# it plays "it is", "nine", "o", "four" through the sound server, each word whole,
# in this order, one right after the other, and nothing else. The ten seconds before
# the minute leave a busy machine time to start the program.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
# Lengths of their own, so that a word cut short or played twice shows.
e2e_make_voices 250 _itis=400 _9=300 _o=200 _4=350
e2e_settings "[General]" "Language=1" "Interval=0" "[Miscellaneous]" "ShowCurrentDate=1"
e2e_start_clock_at "1997-03-05 09:04:50"
e2e_find_window 10

# Whether the fourth word has ended and a second of silence has followed it.
fourth_word_and_a_second_heard() {
  local last_end
  e2e_heard_at_least 4 || return 1
  last_end=$(awk 'END {print $2}' "$e2e_work/words.txt")
  [ "$(e2e_recorded_ms)" -ge $((last_end + 1000)) ]
}
e2e_poll_words 40 fourth_word_and_a_second_heard || true
cat "$e2e_work/words.txt"

e2e_expect_words "en_itis en_9 en_o en_4"

# Each word whole (10 ms frames, the edges of a tone blur by one frame), and the
# next word well within a second of the end of the one before: the tick runs every
# millisecond during speech, where the idle tick would leave seconds between words.
# How close the words join is measured by scripts/bench, not here: a busy machine
# may hold the program back for a moment.
awk -v itis=400 -v nine=300 -v o=200 -v four=350 '
  BEGIN { want["en_itis"] = itis; want["en_9"] = nine; want["en_o"] = o; want["en_4"] = four }
  {
    if ($3 < want[$4] - 30 || $3 > want[$4] + 30) { printf "%s sounded %d ms of its %d ms\n", $4, $3, want[$4]; bad = 1 }
    if (NR > 1 && $1 - previous_end > 1000) { printf "%s began %d ms after the word before it ended\n", $4, $1 - previous_end; bad = 1 }
    previous_end = $2
  }
  END { exit bad }' "$e2e_work/words.txt" >&2 || e2e_fail "the words did not arrive whole and back to back"
echo "PASS"
