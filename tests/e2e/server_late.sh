#!/usr/bin/env bash
# No sound server when the program starts: the start-up announcement fails word by
# word at once and the clock runs on; once a server appears, the next minute's
# announcement is heard without restarting the program.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

# A server of this test's own: started to learn its address, killed before the
# clock starts, brought back later at the same address.
unset PULSE_SERVER PULSE_CLIENTCONFIG
e2e_start_display
e2e_start_sound_server
"$HH_SOURCE_DIR/scripts/pulse-server" kill "$e2e_pulse_dir"
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=1"
e2e_start_clock_at "1997-03-05 09:04:40"
e2e_find_window 10
sleep 3
e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended without a sound server"

"$HH_SOURCE_DIR/scripts/pulse-server" start "$e2e_pulse_dir" >/dev/null
e2e_start_recording
# 09:05 is announced as the minute begins; the twenty
# seconds before it leave a busy machine time to start the server and the recording.
e2e_wait_for_words 4 45
e2e_expect_words "en_itis en_9 en_o en_5" "once the server came"
echo "PASS"
