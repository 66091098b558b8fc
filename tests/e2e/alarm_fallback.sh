#!/usr/bin/env bash
# The alarm file vanishes after start-up: at the alarm time the real program rings its
# built-in sound (beeps at 880 and 1320 Hz) on the sound server, and a message box
# says which file failed, although "No message on WAV error" is on (the default).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_need sox xdotool
e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=0" \
  "[Alarm]" "Alarm_Enabled=1" "Alarm_Wave=$e2e_work/alarm.wav" "Alarm_Time=07:00" \
  "[Miscellaneous]" "NoTimeAtStartUp=1"
e2e_start_clock_at "1997-03-05 06:59:52"
e2e_find_window 10
# The window exists before the clock has read its settings, which report an alarm
# file that is missing by then: the file goes once the title shows the time, still
# before 07:00.
caption=
for _ in $(seq 1 200); do
  caption=$(e2e_title) || caption=
  [[ $caption =~ [0-9][0-9]:[0-9][0-9] ]] && break
  sleep 0.05
done
[[ $caption =~ [0-9][0-9]:[0-9][0-9] ]] || e2e_fail "the window's title did not show the time within 10 s"
[[ $caption == *06:59* ]] || e2e_fail "the clock showed \"$caption\" before the alarm file could be removed"
rm "$e2e_work/alarm.wav"

# The first poll in 07:00 comes within 6.7 s of the minute, 8 s after the start at
# the latest, and the sound lasts about 6 s: 24 s of recording hold it with room for
# a busy machine.
for _ in $(seq 1 1200); do
  [ "$(e2e_recorded_ms)" -ge 24000 ] && break
  sleep 0.05
done
[ "$(e2e_recorded_ms)" -ge 24000 ] || e2e_fail "the recording did not reach 24 s within 60 s"
e2e_stop_pid "$e2e_recorder_pid"
# The box is titled "HourHerald"; the main window's title shows the time by now. The
# window manager may take a moment to map and name it on a busy machine.
box_shown=
for _ in $(seq 1 200); do
  e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended before its message box was seen"
  if xdotool search --onlyvisible --name '^HourHerald$' >/dev/null 2>&1; then
    box_shown=1
    break
  fi
  sleep 0.05
done
[ -n "$box_shown" ] || e2e_fail "no message box about the vanished alarm file"

# Level of the recording in a narrow band around a frequency, in dB below full scale.
band_level() {
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$e2e_recording" -n sinc "$(($1 - 30))-$(($1 + 30))" stats 2>&1 |
    awk '/^RMS lev dB/ {print int($4)}'
}
low=$(band_level 880)
high=$(band_level 1320)
quiet=$(band_level 3000)
echo "band levels: 880 Hz $low dB, 1320 Hz $high dB, 3000 Hz $quiet dB"
# Beeps fill a small part of the 24 s, so the levels are low overall; what counts is
# that both pitches stand far above a band where nothing sounds.
[ "$low" -gt -60 ] || e2e_fail "the built-in alarm sound's 880 Hz beeps were not heard ($low dB)"
[ "$high" -gt -60 ] || e2e_fail "the built-in alarm sound's 1320 Hz beeps were not heard ($high dB)"
[ "$quiet" -lt $((low - 30)) ] && [ "$quiet" -lt $((high - 30)) ] ||
  e2e_fail "the recording is not the alarm's beeps (3000 Hz at $quiet dB)"
echo "PASS"
