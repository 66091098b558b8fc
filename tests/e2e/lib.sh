# Shared steps of the end-to-end tests: a private X display, the sound server and a
# recording of its null sink, a voice set of test tones, and the clock run at a faked
# time of day. Sourced by each test script; everything started here is stopped by
# process id when the script exits, and its work folder is removed (kept when
# HH_E2E_KEEP is set, for a look after a failure).
#
# The scripts are run by CTest with HH_E2E_PROGRAM (the hourherald executable),
# HH_E2E_PROBE (the e2e_probe helper) and HH_SOURCE_DIR set. They use the sound
# server of PULSE_SERVER when it has the test sink "hh_null" (scripts/test starts
# one) and otherwise start a private one with scripts/pulse-server.
# shellcheck shell=bash
# Variables set here are read by the scripts that source this file:
# shellcheck disable=SC2034

set -euo pipefail

: "${HH_E2E_PROGRAM:?the hourherald executable}"
: "${HH_E2E_PROBE:?the e2e_probe helper}"
: "${HH_SOURCE_DIR:?the source folder}"

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e_skip_status=77

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_need() {  # skips the test when a tool is missing; scripts/setup installs them all
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (run scripts/setup)"; exit "$e2e_skip_status"; }
  done
}

e2e_need Xvfb xprop xwininfo parec pactl

e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/hh-e2e.XXXXXX")
e2e_xvfb_pid=
e2e_recorder_pid=
e2e_clock_pid=      # the clock's process (under valgrind when a test asks for it)
e2e_pulse_dir=      # set when this script started its own sound server
e2e_display=
e2e_wm_pid=         # the window manager, the session bus and the accessibility bus
e2e_bus_pid=        # launcher of e2e_start_desktop_session
e2e_atspi_pid=

# Skips the test unless a screen reader's path can be had: the accessibility bus's
# launcher (in e2e_atspi_launcher), Debian's Python with pyatspi (e2e_python), a window
# manager, xdotool and a session bus.
e2e_need_atspi() {
  e2e_python=/usr/bin/python3
  e2e_atspi_launcher=
  local candidate
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && e2e_atspi_launcher=$candidate && break
  done
  [ -n "$e2e_atspi_launcher" ] ||
    { echo "SKIP: at-spi-bus-launcher is not installed (run scripts/setup)"; exit "$e2e_skip_status"; }
  "$e2e_python" -c 'import pyatspi' 2>/dev/null ||
    { echo "SKIP: python3-pyatspi is not installed (run scripts/setup)"; exit "$e2e_skip_status"; }
  e2e_need icewm xdotool dbus-daemon
}

e2e_alive() {  # whether process $1 runs (a zombie does not count)
  local state
  state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# e2e_later_start OPTION...: runs the program with OPTION as a keyboard shortcut would,
# in the clock's session (its runtime folder), and returns its status.
e2e_later_start() {
  env XDG_RUNTIME_DIR="$e2e_work/runtime" "$HH_E2E_PROGRAM" "$@"
}

# e2e_expect_no_clock OPTION TEXT: with no clock running, OPTION exits 1 and says TEXT.
e2e_expect_no_clock() {
  local status=0
  mkdir -p "$e2e_work/runtime" && chmod 700 "$e2e_work/runtime"
  e2e_later_start "$1" 2>"$e2e_work/later.err" || status=$?
  [ "$status" -eq 1 ] || e2e_fail "$1 with no clock exited $status, not 1"
  grep -q "$2" "$e2e_work/later.err" || e2e_fail "$1 with no clock said: $(cat "$e2e_work/later.err")"
}

# e2e_start_ringing_clock START EXTRA: a clock on its display and sound server, started
# at START (faked), whose alarm at 07:00 rings a 20 s tone; EXTRA is one more line of
# its [Extras] section. Returns once the ring is heard.
e2e_start_ringing_clock() {
  e2e_start_display
  e2e_start_sound_server
  e2e_start_recording
  e2e_make_voices 300
  "$HH_E2E_PROBE" tone "$e2e_work/alarm.wav" "$e2e_alarm_hz" 20000
  e2e_settings "[General]" "Language=1" "Interval=0" \
    "[Alarm]" "Alarm_Enabled=1" "Alarm_Wave=$e2e_work/alarm.wav" "Alarm_Time=07:00" \
    "[Miscellaneous]" "NoTimeAtStartUp=1" "[Extras]" "$2"
  e2e_start_clock_at "$1"
  e2e_find_window 10
  e2e_wait_heard alarm 2000 20 "the alarm did not ring"
}

# e2e_expect_ring_stopped WHY: after the words have been read, the first ring of the
# alarm lasted no more than 8 s of its 20 s tone; fails with WHY otherwise.
e2e_expect_ring_stopped() {
  awk '$4 == "alarm" { n++; if (n == 1 && $3 > 8000) { printf "the ring went on for %d ms\n", $3; bad = 1 } }
       END { exit bad }' "$e2e_work/words.txt" >&2 || e2e_fail "$1"
}

e2e_stop_pid() {  # TERM, then KILL after two seconds; $1 may be empty
  local pid=$1 tries=200
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  while [ "$tries" -gt 0 ] && e2e_alive "$pid"; do sleep 0.01; tries=$((tries - 1)); done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The script's exit status is $? on entry, or $1 when a script's own exit trap calls
# this after stopping what it started itself.
e2e_cleanup() {
  local status=${1:-$?}
  if [ -n "$e2e_clock_pid" ]; then
    e2e_stop_pid "$e2e_clock_pid"
    e2e_remove_fake_time_objects "$e2e_clock_pid"
  fi
  e2e_stop_pid "$e2e_atspi_pid"
  e2e_stop_pid "$e2e_bus_pid"
  e2e_stop_pid "$e2e_wm_pid"
  e2e_stop_pid "$e2e_recorder_pid"
  e2e_stop_pid "$e2e_xvfb_pid"
  if [ -n "$e2e_pulse_dir" ]; then "$HH_SOURCE_DIR/scripts/pulse-server" stop "$e2e_pulse_dir" || true; fi
  if [ "$status" -ne 0 ] && [ "$status" -ne "$e2e_skip_status" ]; then
    echo "--- the clock's output:" >&2
    cat "$e2e_work/clock.log" >&2 2>/dev/null || true
    echo "--- sounds heard (start ms, end ms, sounding ms, name):" >&2
    cat "$e2e_work/words.txt" >&2 2>/dev/null || true
  fi
  if [ -n "${HH_E2E_KEEP:-}" ]; then echo "kept $e2e_work" >&2; else rm -rf "$e2e_work"; fi
  exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

# --- Display -------------------------------------------------------------------

# Starts Xvfb on the first free display number (it tells which through -displayfd)
# and exports DISPLAY. -noreset: an X server resets itself whenever its last client
# leaves, and the clock, still starting, must not find it resetting after a look at
# the window tree.
e2e_start_display() {
  local fd tries=500
  exec {fd}>"$e2e_work/display"
  Xvfb -displayfd "$fd" -nolisten tcp -noreset -screen 0 640x480x24 >"$e2e_work/xvfb.log" 2>&1 &
  e2e_xvfb_pid=$!
  exec {fd}>&-
  until grep -q '^[0-9][0-9]*$' "$e2e_work/display" 2>/dev/null; do
    e2e_alive "$e2e_xvfb_pid" || { cat "$e2e_work/xvfb.log" >&2; e2e_fail "Xvfb did not start"; }
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "Xvfb gave no display number within 5 s"
    sleep 0.01
  done
  e2e_display=":$(<"$e2e_work/display")"
  export DISPLAY=$e2e_display
}

# A desktop session on the display: a window manager (icewm), a private session bus
# (exported as DBUS_SESSION_BUS_ADDRESS) and the accessibility bus on it, as a
# screen reader finds them. Returns once the window manager manages the display and
# the accessibility bus answers.
e2e_start_desktop_session() {
  local tries=500 launcher
  mkdir -p "$e2e_work/runtime"
  chmod 700 "$e2e_work/runtime"
  icewm >"$e2e_work/icewm.log" 2>&1 &
  e2e_wm_pid=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    e2e_alive "$e2e_wm_pid" || { cat "$e2e_work/icewm.log" >&2; e2e_fail "icewm did not start"; }
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "icewm did not manage the display within 10 s"
    sleep 0.02
  done
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$e2e_work/runtime/bus" \
    >"$e2e_work/dbus.log" 2>&1 &
  e2e_bus_pid=$!
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_work/runtime/bus"
  tries=500
  until [ -S "$e2e_work/runtime/bus" ]; do
    e2e_alive "$e2e_bus_pid" || { cat "$e2e_work/dbus.log" >&2; e2e_fail "dbus-daemon did not start"; }
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "the session bus did not start within 10 s"
    sleep 0.02
  done
  for launcher in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$launcher" ] && break
  done
  # Its socket goes to XDG_RUNTIME_DIR: a folder of this test's own.
  XDG_RUNTIME_DIR="$e2e_work/runtime" "$launcher" --launch-immediately >"$e2e_work/atspi.log" 2>&1 &
  e2e_atspi_pid=$!
  tries=500
  until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | grep -q 'unix:'; do
    e2e_alive "$e2e_atspi_pid" || { cat "$e2e_work/atspi.log" >&2; e2e_fail "at-spi-bus-launcher did not start"; }
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "the accessibility bus did not answer within 10 s"
    sleep 0.02
  done
}

# --- Sound server and recording --------------------------------------------------

e2e_start_sound_server() {
  if [ -n "${PULSE_SERVER:-}" ] && pactl list short sinks 2>/dev/null | grep -q $'\thh_null\t'; then return 0; fi
  local key value
  while IFS='=' read -r key value; do
    case $key in
      PULSE_SERVER | PULSE_CLIENTCONFIG) export "$key=$value" ;;
      HH_PULSE_DIR) e2e_pulse_dir=$value ;;
    esac
  done < <("$HH_SOURCE_DIR/scripts/pulse-server" start)
  [ -n "$e2e_pulse_dir" ] || e2e_fail "the private sound server did not start"
}

# Starts a client of the sound server in the background, its process id in the
# variable named PID_VARIABLE, and returns once the command READY succeeds with the
# client still running (at most 3 s per try). A server starved of the processor
# refuses new connections while its short queue of them is full, at times for more
# than a second: a client that ends with "Connection refused" is started again, every
# half second for about 10 s.
e2e_start_client() {  # PID_VARIABLE WHAT LOG OUTPUT READY COMMAND...
  local pid_variable=$1 what=$2 log=$3 output=$4 ready=$5 attempt tries pid
  shift 5
  for attempt in $(seq 20); do
    "$@" >"$output" 2>"$log" &
    pid=$!
    printf -v "$pid_variable" '%s' "$pid"
    tries=300
    until "$ready"; do
      if ! e2e_alive "$pid"; then
        if [ "$attempt" -lt 20 ] && grep -q "Connection refused" "$log"; then break; fi
        cat "$log" >&2
        e2e_fail "$what did not start"
      fi
      tries=$((tries - 1))
      [ "$tries" -gt 0 ] || e2e_fail "$what did not start within 3 s"
      sleep 0.01
    done
    "$ready" && e2e_alive "$pid" && return 0
    sleep 0.5
  done
  e2e_fail "$what did not start"
}

e2e_recording=
e2e_recording_started() { [ -s "$e2e_recording" ]; }
# Records the null sink's monitor in its own format into $e2e_work/recording.raw
# and returns once the recording runs.
e2e_start_recording() {
  e2e_recording=$e2e_work/recording.raw
  e2e_start_client e2e_recorder_pid "the recording (parec)" "$e2e_work/parec.log" "$e2e_recording" \
    e2e_recording_started \
    parec -d hh_null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10
}

e2e_recorded_ms() {  # how much has been recorded so far
  local bytes
  bytes=$(stat -c %s "$e2e_recording")
  echo $((bytes * 1000 / (4 * 44100)))
}

# Writes $e2e_work/words.txt: the sounds heard so far, one line each,
# "START_MS END_MS SOUNDING_MS NAME".
e2e_words() {
  "$HH_E2E_PROBE" words "$e2e_recording" "$e2e_voices/map.txt" >"$e2e_work/words.txt"
}

e2e_word_names() {  # the names of the sounds heard, on one line
  awk '{printf "%s%s", sep, $4; sep = " "} END {print ""}' "$e2e_work/words.txt"
}

# e2e_poll_words SECONDS CHECK...: reads the sounds heard so far until the command
# CHECK... succeeds (status 0) or SECONDS have passed (status 1), failing when the
# clock ends meanwhile.
e2e_poll_words() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    e2e_words
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
    sleep 0.1
  done
}

e2e_heard_at_least() {  # whether $1 sounds have been heard
  [ "$(wc -l <"$e2e_work/words.txt")" -ge "$1" ]
}

e2e_heard_for() {  # whether $2 ms of the sound $1 have been heard
  awk -v name="$1" -v ms="$2" '$4 == name && $3 >= ms {found = 1} END {exit !found}' "$e2e_work/words.txt"
}

# e2e_wait_for_words N SECONDS: waits until N sounds have been heard, or SECONDS
# have passed, failing when the clock ends meanwhile; then prints what was heard.
e2e_wait_for_words() {
  e2e_poll_words "$2" e2e_heard_at_least "$1" || true
  cat "$e2e_work/words.txt"
}

# e2e_wait_heard NAME MS SECONDS WHY: waits until MS ms of the sound NAME have been
# heard, failing with WHY when SECONDS pass first, or when the clock ends.
e2e_wait_heard() {
  e2e_poll_words "$3" e2e_heard_for "$1" "$2" || e2e_fail "$4"
}

# e2e_expect_words NAMES [WHEN]: fails unless exactly the sounds NAMES (separated by
# spaces) have been heard, in order; WHEN says when, for the message.
e2e_expect_words() {
  local heard
  heard=$(e2e_word_names)
  [ "$heard" = "$1" ] || e2e_fail "heard \"$heard\"${2:+ $2}, not \"$1\""
}

# --- Voice set -------------------------------------------------------------------

# The voice files that make English available, and a tone of its own for the alarm.
e2e_english_tokens=(_itis _0 _1 _2 _3 _4 _5 _6 _7 _8 _9 _10 _10b _11 _12 _13 _15 _20 _30 _40 _50 _oclck _o _am _pm)
e2e_alarm_hz=3650

e2e_voices=
# e2e_make_voices DEFAULT_MS [TOKEN=MS ...]: writes the English voice set into
# $e2e_work/voices, each file a tone of its own frequency (400 Hz, 530 Hz, ... 130 Hz
# apart, far enough for 10 ms frames to tell them apart) lasting DEFAULT_MS or the
# length given for its token, the alarm file $e2e_work/alarm.wav (1 s at
# $e2e_alarm_hz), and the map of names to frequencies for e2e_probe.
e2e_make_voices() {
  local default_ms=$1 i token hz ms length
  shift
  declare -A lengths=()
  for length in "$@"; do lengths[${length%%=*}]=${length#*=}; done
  e2e_voices=$e2e_work/voices
  mkdir -p "$e2e_voices"
  : >"$e2e_voices/map.txt"
  for i in "${!e2e_english_tokens[@]}"; do
    token=${e2e_english_tokens[$i]}
    hz=$((400 + 130 * i))
    ms=${lengths[$token]:-$default_ms}
    "$HH_E2E_PROBE" tone "$e2e_voices/en$token.wav" "$hz" "$ms"
    echo "en$token $hz" >>"$e2e_voices/map.txt"
  done
  "$HH_E2E_PROBE" tone "$e2e_work/alarm.wav" "$e2e_alarm_hz" 1000
  echo "alarm $e2e_alarm_hz" >>"$e2e_voices/map.txt"
}

# e2e_settings LINES...: the settings file, one line per argument.
e2e_settings() {
  mkdir -p "$e2e_work/config/hourherald"
  printf '%s\n' "$@" >"$e2e_work/config/hourherald/Horavox.ini"
}

# --- The clock -------------------------------------------------------------------

# e2e_start_clock WRAPPER...: starts the clock in the voice folder with the test's
# settings on the private display, after the given command (env with the fake
# time's variables, valgrind with its options), and records its process id. The session
# bus address names a socket that does not exist: the clock's accessibility bridge
# then finds no bus at once, instead of reaching the desktop's own session or having
# libdbus start a bus of its own.
e2e_start_clock() {
  mkdir -p "$e2e_work/runtime"
  chmod 700 "$e2e_work/runtime"
  (
    cd "$e2e_voices"
    exec env -u WAYLAND_DISPLAY -u SESSION_MANAGER QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$e2e_work/config" \
      XDG_RUNTIME_DIR="$e2e_work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_work/no-bus" TZ=UTC \
      XDG_DATA_HOME="$e2e_work/data" XDG_DATA_DIRS="$e2e_work/system" LC_ALL= LC_MESSAGES= LANG=C \
      "$@" "$HH_E2E_PROGRAM"
  ) >"$e2e_work/clock.log" 2>&1 &
  e2e_clock_pid=$!
}

# e2e_start_clock_at TIME: the clock under libfaketime, its time of day starting at
# TIME ("1997-03-05 09:04:50", UTC, plus the fraction of the current second) and
# advancing in real time. The monotonic clock is left real, so the program's timers
# and waits and the sound server's timing stay true.
#
# The library is loaded straight into the clock. The faketime wrapper command makes
# a named semaphore per run, named after its process id, and leaves it behind when
# it is killed; a later run that gets the same process id then fails at once.
#
# Under a faked date fontconfig takes every font cache for stale and writes new
# ones; a configuration of our own sends those to the work folder, so that the
# machine's shared cache is not rewritten with dates of the past.
e2e_start_clock_at() {
  local offset
  offset=$(($(date -u -d "$1" +%s) - $(date +%s)))
  e2e_start_faked_clock FAKETIME="$(printf '%+d' "$offset")"
}

# e2e_start_clock_set_later TIME [VARIABLE=VALUE...]: as e2e_start_clock_at (TIME in UTC), with the faked offset in the
# file $e2e_fake_time_file, which libfaketime reads at every reading of the clock, so
# that e2e_set_clock_by can set the clock while the program runs. The program is not
# told (the kernel knows nothing of the faked clock): it sees the change at its next
# tick.
e2e_fake_time_file=
e2e_start_clock_set_later() {
  e2e_fake_time_file=$e2e_work/faketime
  printf '%+d\n' $(($(date -u -d "$1" +%s) - $(date +%s))) >"$e2e_fake_time_file"
  shift
  e2e_start_faked_clock FAKETIME_TIMESTAMP_FILE="$e2e_fake_time_file" FAKETIME_NO_CACHE=1 "$@"
}

# e2e_set_clock_by SECONDS: moves the clock started by e2e_start_clock_set_later.
e2e_set_clock_by() {
  local offset
  offset=$(<"$e2e_fake_time_file")
  printf '%+d\n' $((offset + $1)) >"$e2e_fake_time_file.new"
  mv "$e2e_fake_time_file.new" "$e2e_fake_time_file"
}

# e2e_start_faked_clock FAKETIME_VARIABLE...: the clock under libfaketime with those
# variables.
e2e_start_faked_clock() {
  local library
  library=$(e2e_fake_time_library)
  [ -n "$library" ] || { echo "SKIP: libfaketime is not installed (run scripts/setup)"; exit "$e2e_skip_status"; }
  cat >"$e2e_work/fonts.conf" <<EOF_FONTS
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$e2e_work/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
EOF_FONTS
  e2e_start_clock env FONTCONFIG_FILE="$e2e_work/fonts.conf" LD_PRELOAD="$library" "$@" FAKETIME_DONT_FAKE_MONOTONIC=1
}

# The thread-safe libfaketime (the clock's sound runs on a thread of its own).
e2e_fake_time_library() {
  local lib
  for lib in /usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 \
    /usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1 /usr/lib/faketime/libfaketimeMT.so.1; do
    if [ -r "$lib" ]; then echo "$lib"; return; fi
  done
}

# libfaketime keeps a semaphore and a shared-memory object named after the process,
# and removes them only when the process exits normally: removes those of process
# $1, which was stopped.
e2e_remove_fake_time_objects() {
  rm -f "/dev/shm/sem.faketime_sem_$1" "/dev/shm/faketime_shm_$1"
}

e2e_window=
# Waits up to $1 seconds for the clock's main window and sets e2e_window to its id.
e2e_find_window() {
  local tries=$(($1 * 20))
  e2e_window=
  while [ -z "$e2e_window" ]; do
    e2e_window=$(xwininfo -root -tree 2>/dev/null | awk '/\("hourherald" "HourHerald"\)/ {print $1; exit}')
    [ -n "$e2e_window" ] && break
    e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended before its window appeared"
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "no window of the clock within $1 s"
    sleep 0.05
  done
}

# e2e_window_named PATTERN SECONDS: prints the id of a window whose name matches
# PATTERN (xdotool's regular expression), waiting up to SECONDS; status 1 when none.
e2e_window_named() {
  local tries=$(($2 * 20)) window=
  while [ "$tries" -gt 0 ]; do
    window=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$window" ] && { echo "$window"; return 0; }
    tries=$((tries - 1))
    sleep 0.05
  done
  return 1
}
e2e_map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
e2e_wait_map_state() {  # window, state, seconds
  local tries=$(($3 * 20))
  until [ "$(e2e_map_state "$1")" = "$2" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

e2e_title() {  # the main window's title as the window manager reads it (UTF-8)
  local line
  line=$(xprop -id "$e2e_window" -notype _NET_WM_NAME 2>/dev/null) || return 1
  line=${line#*= \"}
  echo "${line%\"}"
}

# Closes the main window as a window manager does when the user clicks its close button.
e2e_close_window() {
  "$HH_E2E_PROBE" close "$e2e_window"
}

e2e_clock_status=
# Waits up to $1 seconds for the clock to end and sets e2e_clock_status to its exit
# status; fails when it is still running then.
e2e_wait_clock() {
  local tries=$(($1 * 100))
  while e2e_alive "$e2e_clock_pid"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "the clock still runs $1 s after its window was closed"
    sleep 0.01
  done
  e2e_clock_status=0
  wait "$e2e_clock_pid" || e2e_clock_status=$?
  e2e_clock_pid=
}
