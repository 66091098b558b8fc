#!/usr/bin/env bash
# The minute's new title under a window manager (icewm): the clock, started at
# 09:04:57 (faked), names its window " 09:05 " as that minute begins without being
# told of its own change, and everything else goes on as before: the window manager
# is told and shows the new title (its _NET_WM_VISIBLE_NAME), and the window
# manager's own changes of the window still reach the clock: minimized afterwards,
# the window comes back when the clock is started again.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need icewm xdotool

e2e_start_display
icewm >"$e2e_work/icewm.log" 2>&1 &
e2e_wm_pid=$!
e2e_start_sound_server
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=0" "[Miscellaneous]" "ShowCurrentDate=0" "NoTimeAtStartUp=1"
e2e_start_clock_at "1997-03-05 09:04:57"
first_pid=$e2e_clock_pid

# The main window by its title (the tray icon's window has the same class).
window_named() { e2e_window_named "^$1\$" "$2"; }

window=$(window_named " 09:04 " 15) || e2e_fail "no window titled \" 09:04 \""
window_named " 09:05 " 15 >/dev/null || e2e_fail "the title did not become \" 09:05 \""
e2e_wait_map_state "$window" IsViewable 10 || e2e_fail "the window is not shown"

visible=
for _ in $(seq 100); do
  visible=$(xprop -id "$window" -notype _NET_WM_VISIBLE_NAME 2>/dev/null) || true
  [ "$visible" = '_NET_WM_VISIBLE_NAME = " 09:05 "' ] && break
  sleep 0.05
done
[ "$visible" = '_NET_WM_VISIBLE_NAME = " 09:05 "' ] || e2e_fail "the window manager shows \"$visible\", not the new title"
echo "the window manager shows the new title"

xdotool windowminimize "$window"
e2e_wait_map_state "$window" IsUnMapped 10 || e2e_fail "the window manager did not minimize the window"
sleep 0.5
# A second start hands over to the running clock, which brings its window back.
e2e_start_clock
second_pid=$e2e_clock_pid
e2e_clock_pid=$first_pid
for _ in $(seq 200); do
  e2e_alive "$second_pid" || break
  sleep 0.05
done
e2e_alive "$second_pid" && e2e_fail "the second start did not end"
wait "$second_pid" || e2e_fail "the second start ended with status $?"
e2e_wait_map_state "$window" IsViewable 10 || e2e_fail "the minimized window did not come back"
e2e_alive "$first_pid" || e2e_fail "the clock ended"
echo "PASS"
