#!/usr/bin/env bash
# --play when the sound cannot be heard: no sound server at all, the sink suspended,
# and the server killed in the middle of the sound. Each time the program exits 1 and
# says on standard error what happened and which server it tried, instead of
# reporting a silent wait as success.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_need pactl
mkdir -p "$e2e_work/config"
tone=$e2e_work/tone.wav
"$HH_E2E_PROBE" tone "$tone" 660 3000

# play [ENV...]: runs --play on the tone; sets play_status and play_err.
play() {
  play_status=0
  env XDG_CONFIG_HOME="$e2e_work/config" "$@" "$HH_E2E_PROGRAM" --play "$tone" \
    >"$e2e_work/play.out" 2>"$e2e_work/play.err" || play_status=$?
  play_err=$(cat "$e2e_work/play.err")
}

expect_failure() {  # $1: what was done; $2...: texts standard error must hold
  local what=$1 text
  shift
  [ "$play_status" -eq 1 ] || e2e_fail "$what: exit status $play_status, expected 1; stderr: $play_err"
  for text in "$@"; do
    grep -qF -- "$text" <<<"$play_err" || e2e_fail "$what: stderr lacks \"$text\": $play_err"
  done
}

# 1. No server at the address: the device's open fails (message 11), and the reason
#    names the server tried.
play PULSE_SERVER=unix:/nonexistent/hh-e2e/native
expect_failure "no server" "Failed to open waveform output device" "for $tone" \
  "hourherald: no sound server was reached; tried unix:/nonexistent/hh-e2e/native"

# A server of this test's own, since its sink is suspended and it is killed.
unset PULSE_SERVER PULSE_CLIENTCONFIG
e2e_start_sound_server

# 2. The sink suspended: the server takes no samples; nothing was heard.
pactl suspend-sink hh_null 1
play
pactl suspend-sink hh_null 0
expect_failure "sink suspended" "$tone"$'\n'"was not heard" "took no samples"

# 3. Still fine with the sink back: the tone plays and --play succeeds.
play
[ "$play_status" -eq 0 ] || e2e_fail "after the sink was resumed: exit status $play_status; stderr: $play_err"

# 4. The server killed one second into the sound.
env XDG_CONFIG_HOME="$e2e_work/config" "$HH_E2E_PROGRAM" --play "$tone" >"$e2e_work/play.out" 2>"$e2e_work/play.err" &
player=$!
sleep 1
"$HH_SOURCE_DIR/scripts/pulse-server" kill "$e2e_pulse_dir"
play_status=0
wait "$player" || play_status=$?
play_err=$(cat "$e2e_work/play.err")
expect_failure "server killed" "$tone"$'\n'"was not heard" "was lost during the sound"
echo "PASS"
