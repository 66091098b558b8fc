#!/usr/bin/env bash
# The sound server dies in the middle of an announcement and comes back: the words
# left fail at once, the announcement reaches its end (else the next one would be
# dropped as overlapping), and the announcement of the next minute is heard again
# from the same running program, whose device connects afresh.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

# A server of this test's own, since it is killed.
unset PULSE_SERVER PULSE_CLIENTCONFIG
e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 250 _itis=3000
e2e_settings "[General]" "Language=1" "Interval=1"
e2e_start_clock_at "1997-03-05 09:04:40"
e2e_find_window 10

# Until half a second of the first word has been heard, then the server dies.
e2e_wait_heard en_itis 500 15 "the start-up announcement did not begin within 15 s"
"$HH_SOURCE_DIR/scripts/pulse-server" kill "$e2e_pulse_dir"
e2e_stop_pid "$e2e_recorder_pid"
sleep 2
e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended when the sound server went away"

# The server comes back at the same address; a new recording listens.
"$HH_SOURCE_DIR/scripts/pulse-server" start "$e2e_pulse_dir" >/dev/null
e2e_start_recording

# 09:05 is announced as the minute begins; the twenty
# seconds before it leave a busy machine time to restart the server and the recording.
e2e_wait_for_words 4 45
e2e_expect_words "en_itis en_9 en_o en_5" "after the restart"
echo "PASS"
