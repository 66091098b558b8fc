#!/usr/bin/env bash
# One clock at a time, under a window manager (icewm): a second start of the clock
# brings the running clock's window back from the taskbar and ends with status 0,
# leaving one clock and one window; the command-line options still run beside the
# clock; a clock killed outright leaves a socket behind that the next clock replaces;
# the window's menu opened at start-up stays open while the tray icon waits; and
# "Close" of the window's menu ends the clock; a hundred connections that never send
# a request delay no later start; SIGTERM ends the clock and removes its socket; and a
# clock whose socket name cannot be had says why and listens elsewhere.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need icewm xdotool

e2e_start_display
icewm >"$e2e_work/icewm.log" 2>&1 &
e2e_wm_pid=$!
trap 'status=$?; e2e_stop_pid "$e2e_wm_pid"; e2e_stop_pid "$e2e_lost_pid"; e2e_cleanup "$status"' EXIT
e2e_lost_pid=
e2e_start_sound_server
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=0" "[Miscellaneous]" "NoTimeAtStartUp=1"

# The clock's main window: the one whose title is the time (the tray icon's window
# has the same class).
main_window() { e2e_window_named '[0-9][0-9]:[0-9][0-9]' "$1"; }
# The clocks' private runtime folder, made before the first start: without it they
# would share /tmp/hourherald-UID with any other clock of the machine's user.
mkdir -p "$e2e_work/runtime" && chmod 700 "$e2e_work/runtime"
# Runs the program in the clock's own environment. Started with "&" the function's
# shell is the process that $! names and the program replaces it (no subshell in
# between), so that stopping $! stops the program.
run_program() {
  cd "$e2e_voices" || return 1
  exec env XDG_CONFIG_HOME="$e2e_work/config" XDG_RUNTIME_DIR="$e2e_work/runtime" \
    XDG_DATA_HOME="$e2e_work/data" XDG_DATA_DIRS="$e2e_work/system" LC_ALL= LC_MESSAGES= LANG=C TZ=UTC \
    ${runtime_override:+XDG_RUNTIME_DIR="$runtime_override"} \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_work/no-bus" QT_QPA_PLATFORM=xcb "$HH_E2E_PROGRAM" "$@"
}
# The clocks of this test: those of its runtime folder. A clock of the same build
# that someone runs meanwhile has a folder of its own and is no second clock here.
clocks() {
  local pid count=0
  for pid in $(pgrep -f "^$HH_E2E_PROGRAM\$"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$e2e_work/runtime" &&
      count=$((count + 1))
  done
  echo "$count"
}

# Waits up to $3 seconds for a line of file $2 that matches the pattern $1; fails
# with the message $4, showing the file, when none comes.
wait_for_line() {
  local tries=$(($3 * 20))
  until grep -q "$1" "$2"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { cat "$2"; e2e_fail "$4"; }
    sleep 0.05
  done
}

# A clock that finds no voices says where it looked, on standard error as in its box.
mkdir -p "$e2e_work/empty"
run_program --voices "$e2e_work/empty" >"$e2e_work/lost.log" 2>&1 &
e2e_lost_pid=$!
wait_for_line "^$e2e_work/empty: no language is complete, 114 of the 114 voice files are missing\$" \
  "$e2e_work/lost.log" 15 "a clock without voices did not name the folder tried"
grep -q "^hourherald: No language available!\$" "$e2e_work/lost.log" || e2e_fail "no 'No language available!' on standard error"
e2e_stop_pid "$e2e_lost_pid"
e2e_lost_pid=
echo "a clock without voices named the folder it tried"

e2e_start_clock
first_pid=$e2e_clock_pid
window=$(main_window 15) || e2e_fail "no main window of the clock within 15 s"
e2e_wait_map_state "$window" IsViewable 10 || e2e_fail "the clock's window was not shown"

# The window's menu (a right click on the button) opened as soon as the window is
# shown stays open: the clock adds its tray icon (icewm has a tray) a moment after its
# window, and an icon that appeared under an open menu would close the menu. The menu
# is an override-redirect window on the root window; the tray icon's window is one
# too, but the tray takes it in as its child. A busy machine may take more than a
# moment to open the menu, so the wait for it is long.
shown_windows() { xdotool search --onlyvisible --class hourherald 2>/dev/null | sort; }
menu_shown() {
  local w
  for w in $(shown_windows); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    xwininfo -id "$w" -children 2>/dev/null | grep -q '^ *Parent window id: .*(the root window)' && return 0
  done
  return 1
}
open_menu() {
  xdotool windowactivate --sync "$window" mousemove --window "$window" 110 14 click 3
  local tries=200
  until menu_shown; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "the window's menu did not open within 10 s"
    sleep 0.05
  done
}
open_menu
sleep 1.5
menu_shown || e2e_fail "the window's menu closed by itself"
echo "the menu opened at start-up stayed open"

# Once the menu is closed, the tray icon appears.
xdotool key Escape
tries=200
until [ "$(shown_windows | wc -l)" -ge 2 ] && ! menu_shown; do
  tries=$((tries - 1))
  [ "$tries" -gt 0 ] || e2e_fail "no tray icon within 10 s of the menu's closing"
  sleep 0.05
done
echo "the tray icon appeared once the menu was closed"

# Minimized to the taskbar, then started again.
xdotool windowminimize "$window"
e2e_wait_map_state "$window" IsUnMapped 10 || e2e_fail "the window manager did not minimize the window"
status=0
(run_program) >"$e2e_work/second.log" 2>&1 || status=$?
cat "$e2e_work/second.log"
[ "$status" -eq 0 ] || e2e_fail "the second start ended with status $status"
e2e_wait_map_state "$window" IsViewable 10 || e2e_fail "the running clock's window did not come back"
e2e_alive "$first_pid" || e2e_fail "the first clock ended"
[ "$(clocks)" -eq 1 ] || e2e_fail "$(clocks) clocks run"
[ "$(xdotool search --name '[0-9][0-9]:[0-9][0-9]' | wc -l)" -eq 1 ] || e2e_fail "more than one clock window"
echo "a second start raised the running clock"

# The options that show no window are no second clock.
out=$( (run_program --speak --dry-run) ) || e2e_fail "--speak --dry-run failed beside the running clock"
[ "$(head -1 <<<"$out")" = en_itis.wav ] || e2e_fail "--speak --dry-run printed '$out'"

# Killed outright, the clock leaves its socket; the next clock starts all the same.
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null || true
e2e_clock_pid=
[ -S "$e2e_work/runtime/hourherald/clock.socket" ] || e2e_fail "no socket left to test a stale one with"
e2e_start_clock
window=$(main_window 15) || e2e_fail "no clock started after the first was killed"
e2e_wait_map_state "$window" IsViewable 10 || e2e_fail "the new clock's window was not shown"
status=0
(run_program) >"$e2e_work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || e2e_fail "a second start beside the new clock ended with status $status"
[ "$(clocks)" -eq 1 ] || e2e_fail "$(clocks) clocks run after the stale socket"
echo "a stale socket was replaced"

# A hundred connections that send nothing, or half a request, and stay open: a later
# start is answered all the same, and the clock closes them at their deadline.
python3 - "$e2e_work/runtime/hourherald/clock.socket" >"$e2e_work/idle.log" 2>&1 <<'PY' &
import socket, sys, time
held = []
for i in range(100):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    if i % 2:
        s.send(b"rai")
    held.append(s)
print("open", flush=True)
time.sleep(8)
closed = 0
for s in held:
    s.setblocking(False)
    try:
        closed += s.recv(16) == b""
    except BlockingIOError:
        pass  # still open
    except ConnectionResetError:
        closed += 1  # closed before its half request was read
print("closed", closed, flush=True)
PY
idle_pid=$!
wait_for_line '^open$' "$e2e_work/idle.log" 10 "the idle connections were not made"
started=$(date +%s%N)
status=0
(run_program --stop-alarm) >"$e2e_work/stop.log" 2>&1 || status=$?
answered_ms=$((($(date +%s%N) - started) / 1000000))
[ "$status" -eq 0 ] || { cat "$e2e_work/stop.log"; e2e_fail "--stop-alarm beside idle connections ended with $status"; }
echo "--stop-alarm was answered in $answered_ms ms beside 100 idle connections"
wait "$idle_pid" || { cat "$e2e_work/idle.log"; e2e_fail "the idle connections' helper failed"; }
grep -q '^closed 100$' "$e2e_work/idle.log" || { cat "$e2e_work/idle.log"; e2e_fail "the clock kept idle connections open"; }
e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended beside the idle connections"
echo "idle connections held nothing up and were closed"

# "Close", the last entry of the window's menu, chosen with its mnemonic, ends the clock.
open_menu
sleep 0.2
xdotool key c
e2e_wait_clock 10
[ "$e2e_clock_status" -eq 0 ] || e2e_fail "Close ended the clock with status $e2e_clock_status"
[ ! -e "$e2e_work/runtime/hourherald/clock.socket" ] || e2e_fail "Close left the socket behind"

# SIGTERM ends the clock as Close does, and the socket goes with it.
e2e_start_clock
window=$(main_window 15) || e2e_fail "no clock started for SIGTERM"
[ -S "$e2e_work/runtime/hourherald/clock.socket" ] || e2e_fail "the clock made no socket"
started=$(date +%s%N)
kill -TERM "$e2e_clock_pid"
e2e_wait_clock 10
echo "SIGTERM ended the clock in $((($(date +%s%N) - started) / 1000000)) ms"
[ "$e2e_clock_status" -eq 0 ] || e2e_fail "SIGTERM ended the clock with status $e2e_clock_status"
[ ! -e "$e2e_work/runtime/hourherald/clock.socket" ] || e2e_fail "SIGTERM left the socket behind"

# A runtime folder whose name leaves no room for the socket's: the clock says so and
# listens in /tmp/hourherald-UID, where a second start finds it.
runtime_override="$e2e_work/$(printf 'r%.0s' $(seq 60))/$(printf 'u%.0s' $(seq 60))"
mkdir -p "$runtime_override" && chmod 700 "$runtime_override"
e2e_start_clock env XDG_RUNTIME_DIR="$runtime_override"
window=$(main_window 15) || e2e_fail "no clock started in a long runtime folder"
wait_for_line 'a later start reaches this clock through /tmp/hourherald-' "$e2e_work/clock.log" 10 \
  "the clock did not say where it listens"
grep -q 'the name is too long for a socket' "$e2e_work/clock.log" || e2e_fail "the clock did not say why"
status=0
(run_program) >"$e2e_work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$e2e_work/second.log"; e2e_fail "a second start did not reach the clock's other socket"; }
fallback=$(sed -n 's|.*reaches this clock through \(/tmp/[^ ]*\) instead$|\1|p' "$e2e_work/clock.log")
[ -S "$fallback" ] || e2e_fail "no socket at $fallback"
kill -TERM "$e2e_clock_pid"
e2e_wait_clock 10
[ ! -e "$fallback" ] || e2e_fail "SIGTERM left $fallback behind"
echo "a long runtime folder: the clock said why and listened elsewhere"
echo "PASS"
