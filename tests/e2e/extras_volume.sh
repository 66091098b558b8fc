#!/usr/bin/env bash
# Speech_Volume in the real program, measured in the recording of the sound server:
# at 100 the words sound at the level of their files, at 50 (half of a desktop
# volume slider) 12 to 24 dB lower. The samples are never changed: the sound server
# applies the volume to the stream.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_sound_server
e2e_start_recording
e2e_make_voices 600

speak_at_volume() {  # $1: Speech_Volume; --speak, which reads the settings as the clock does
  e2e_settings "[General]" "Language=1" "[Extras]" "Speech_Volume=$1"
  (cd "$e2e_voices" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$e2e_work/config" \
    XDG_RUNTIME_DIR="$e2e_work/runtime" TZ=UTC "$HH_E2E_PROGRAM" --speak) >>"$e2e_work/clock.log" 2>&1 ||
    e2e_fail "--speak at volume $1 failed"
  sleep 0.5  # the last word drains
}

# The level of the middle of each sound heard, one line per sound:
# "START_MS NAME RECORDED_DB FILE_DB".
sound_levels() {
  local start end sounding name
  while read -r start end sounding name; do
    [ "$name" != "?" ] || e2e_fail "a sound that is none of the voices was heard"
    echo "$start $name $("$HH_E2E_PROBE" level "$e2e_recording" $((start + 100)) $((end - 100))) \
$("$HH_E2E_PROBE" wavelevel "$e2e_voices/$name.wav")"
  done <"$e2e_work/words.txt"
}

mkdir -p "$e2e_work/runtime" && chmod 700 "$e2e_work/runtime"
speak_at_volume 100
half_from=$(e2e_recorded_ms)
speak_at_volume 50
e2e_words
cat "$e2e_work/words.txt"

sound_levels >"$e2e_work/levels_at.txt"
cat "$e2e_work/levels_at.txt"
# Every sound of the first run at its file's level, every sound of the second 12 to
# 24 dB below it.
awk -v half="$half_from" '
  {
    at = $1; recorded = $3; file = $4
    if (at < half) { full++; if (recorded < file - 1.5 || recorded > file + 1.5) { printf "%s at 100 sounded %.1f dB, its file %.1f dB\n", $2, recorded, file; bad = 1 } }
    else { low++; drop = file - recorded; if (drop < 12 || drop > 24) { printf "%s at 50 sounded %.1f dB below its file\n", $2, drop; bad = 1 } }
  }
  END { if (full < 3 || low < 3) { print "each run should have been heard whole"; bad = 1 } exit bad }' "$e2e_work/levels_at.txt" >&2 ||
  e2e_fail "the speech volume was not applied as a desktop slider would"
echo "PASS"
