#!/usr/bin/env bash
# File names with letters beyond ASCII, as German, French, Swedish and Japanese users
# have them: the real clock started in the voice folder "Röster é å 日本" speaks from
# it, plays the alarm file "Glöckchen.wav" named in a settings file that an earlier
# version wrote in Windows-1252 ("Gl\xF6ckchen"), and --play plays "日本 ä/Ångström
# é.wav" whole and reports a missing "Fehlt ö 日本.wav" by its name in UTF-8 on stderr.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 300
voices="$e2e_work/Röster é å 日本"
mv "$e2e_voices" "$voices"
e2e_voices=$voices
mv "$e2e_work/alarm.wav" "$e2e_work/Glöckchen.wav"
mkdir -p "$e2e_work/config/hourherald"
printf '[General]\nLanguage=1\nInterval=0\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=%s/Gl\xF6ckchen.wav\nAlarm_Time=07:00\n' \
  "$e2e_work" >"$e2e_work/config/hourherald/Horavox.ini"
e2e_start_clock_at "1997-03-05 06:59:55"
e2e_find_window 10

# The start-up announcement from the voice folder, then the alarm at 07:00 (polled
# every 6.7 s, so at the latest 12 s after the start).
e2e_poll_words 40 e2e_heard_for alarm 900 || true
cat "$e2e_work/words.txt"
e2e_expect_words "en_itis en_6 en_50 en_9 alarm" "from the voice folder and the alarm file"

e2e_stop_pid "$e2e_clock_pid"
e2e_remove_fake_time_objects "$e2e_clock_pid"
e2e_clock_pid=

# --play with a UTF-8 path plays it whole.
# A tone of its own, so that it is told apart from the alarm just before it.
mkdir -p "$e2e_work/日本 ä"
"$HH_E2E_PROBE" tone "$e2e_work/日本 ä/Ångström é.wav" 3780 1000
echo "played 3780" >>"$e2e_voices/map.txt"
play() {
  XDG_CONFIG_HOME="$e2e_work/config" "$HH_E2E_PROGRAM" --play "$1" 2>"$e2e_work/play.err"
}
play "$e2e_work/日本 ä/Ångström é.wav" || { cat "$e2e_work/play.err" >&2; e2e_fail "--play of a UTF-8 path failed"; }
# --play returns once the sound has been played; the recording lags a little behind.
deadline=$((SECONDS + 10))
until e2e_words && e2e_heard_for played 900; do
  [ "$SECONDS" -lt "$deadline" ] || break
  sleep 0.1
done
cat "$e2e_work/words.txt"
e2e_expect_words "en_itis en_6 en_50 en_9 alarm played" "after --play"

# A missing file is named on stderr as it was given.
missing="$e2e_work/Fehlt ö 日本.wav"
if play "$missing"; then e2e_fail "--play of a missing file succeeded"; fi
cat "$e2e_work/play.err"
grep -qF "$missing" "$e2e_work/play.err" || e2e_fail "stderr does not name \"$missing\" as it is"
echo "PASS"
