#!/usr/bin/env bash
# Closing the real program's window in the middle of a word: the window manager's
# close request ends the program with exit status 0 within a few seconds, the word
# stops at once (its 6 s tone is cut off within 1.5 s of the request, where playing
# it to its end would take 5.5 s; a busy machine may hold the program and the
# recording back for a moment) and nothing plays after it.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 250 _itis=6000
e2e_settings "[General]" "Language=1" "Interval=0"
e2e_start_clock
e2e_find_window 10

# Until half a second of "it is" has been heard.
e2e_wait_heard en_itis 500 15 "the start-up announcement did not begin within 15 s"

closed_at=$(e2e_recorded_ms)
e2e_close_window
e2e_wait_clock 10
[ "$e2e_clock_status" -eq 0 ] || e2e_fail "the clock ended with status $e2e_clock_status, not 0"

# A second more of the recording, to hear whatever might still come.
ended_at=$(e2e_recorded_ms)
until [ "$(e2e_recorded_ms)" -ge $((ended_at + 1000)) ]; do sleep 0.05; done
e2e_words
echo "closed at $closed_at ms of the recording"
cat "$e2e_work/words.txt"

# Only the word that was cut off.
e2e_expect_words en_itis
itis_end=$(awk '{print $2}' "$e2e_work/words.txt")
[ "$itis_end" -le $((closed_at + 1500)) ] ||
  e2e_fail "the word still sounded $((itis_end - closed_at)) ms after the window was closed"
echo "PASS"
