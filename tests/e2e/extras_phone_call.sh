#!/usr/bin/env bash
# A call silences the interval announcements of the real program: while another
# program plays a stream whose media.role is "phone" (paplay stands in for a
# softphone), the start-up announcement at 09:05:56 and the one of 09:06 stay
# silent; once the call has ended, 09:07 is spoken.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need paplay python3

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 300
e2e_settings "[General]" "Language=1" "Interval=1"

# Twelve seconds of silence, so that the call is not heard in the recording.
python3 - "$e2e_work/call.wav" <<'EOF_WAVE'
import sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(8000)
    out.writeframes(b"\0\0" * 8000 * 12)
EOF_WAVE
# The stand-in softphone, tried again as the recorder is when the busy server refuses it.
phone_stream_up() { pactl list sink-inputs 2>/dev/null | grep -q 'media.role = "phone"'; }
call_pid=
e2e_start_client call_pid "the phone call (paplay)" "$e2e_work/paplay.log" /dev/null phone_stream_up \
  paplay --property=media.role=phone --device=hh_null "$e2e_work/call.wav"

e2e_start_clock_at "1997-03-05 09:05:56"
e2e_find_window 10
e2e_wait_for_words 4 80
e2e_alive "$call_pid" && e2e_fail "the call should have ended by now"
e2e_expect_words "en_itis en_9 en_o en_7" "(09:05 and 09:06 fall in the call)"
echo "PASS"
