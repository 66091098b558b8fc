#!/usr/bin/env bash
# The real clock as a screen-reader user meets it: on a private X display with a window
# manager (icewm), a private session bus and the accessibility bus that Orca reads
# (at-spi-bus-launcher), the clock started with QT_ACCESSIBILITY=1. accessibility.py
# reads roles, names and states over AT-SPI and presses keys with xdotool:
# - the main window is a frame named by its title, the speak button is named by its
#   question and has the focus; the window is of the desktop entry's StartupWMClass;
# - Space and Enter on the focused button speak after the start-up announcement and
#   after every announcement since (heard on the test sound server);
# - Shift+F10 opens the window's menu; walking it with Down, each entry, the portraits
#   too, takes the focus as a named menu item, and Escape gives the focus back;
# - the Options dialog has 7 radio buttons, 5 check boxes, no unnamed button,
#   announces state changes, and its shared mnemonics only move the focus; Tab reaches
#   each radio group at its checked button and "-" and "+", Up and Down step the
#   interval; the file chooser opens whole on the screen and Cancel keeps the WAV-file
#   box's text; the About
#   and Author boxes have named buttons; Enter closes each, and the focus returns to
#   the speak button.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_need_atspi

e2e_start_display
e2e_start_desktop_session
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 300
# English in the 12-hour style with the date: the longest title there is.
e2e_settings "[General]" "Language=1" "Interval=0" "Twelve-Hour-Display=1" "[Miscellaneous]" "ShowCurrentDate=1"
e2e_start_clock env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" QT_ACCESSIBILITY=1 \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_find_window 10
# The tray icon's window has the clock's class too: the main window is the one as
# wide as its button.
main_window() {
  local id width
  for id in $(xdotool search --classname '^hourherald$' 2>/dev/null); do
    width=$(xwininfo -id "$id" 2>/dev/null | awk '/^  Width:/ {print $2}')
    if [ "${width:-0}" -ge 200 ] && xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"hourherald"'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
tries=100
until e2e_window=$(main_window); do
  tries=$((tries - 1))
  [ "$tries" -gt 0 ] || e2e_fail "no main window of the clock"
  sleep 0.1
done

atspi() { "$e2e_python" "$e2e_dir/accessibility.py" "$@"; }

# The window's class is the one the desktop entry names.
class=$(xprop -id "$e2e_window" WM_CLASS) || e2e_fail "the window's class cannot be read"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$HH_SOURCE_DIR/packaging/hourherald.desktop.in")
[ -n "$entry_class" ] || e2e_fail "the desktop entry has no StartupWMClass"
[[ $class == *"\"$entry_class\""* ]] || e2e_fail "the window's class is $class, the desktop entry's $entry_class"

# The start-up announcement greys the button; once it is over the button has the focus.
atspi idle 30 || e2e_fail "the speak button did not come back after the start-up announcement"
e2e_words
heard=$(wc -l <"$e2e_work/words.txt")
[ "$heard" -ge 3 ] || e2e_fail "the start-up announcement was not heard ($heard sounds)"
title=$(e2e_title)
atspi main "$title" || e2e_fail "the main window is not what a screen reader should find"

# Space, Space, Enter, Space: each speaks a whole announcement of its own.
for key in space space Return space; do
  before=$heard
  xdotool key --clearmodifiers "$key"
  e2e_poll_words 15 e2e_heard_at_least $((before + 1)) || e2e_fail "$key on the focused speak button was not heard"
  atspi idle 30 || e2e_fail "the speak button did not come back after the announcement of $key"
  e2e_poll_words 10 e2e_heard_at_least $((before + 3)) ||
    e2e_fail "$key on the speak button was not heard ($(wc -l <"$e2e_work/words.txt") sounds, $before before)"
  heard=$(wc -l <"$e2e_work/words.txt")
  echo "$key: $((heard - before)) sounds"
done

atspi dialogs || e2e_fail "the dialogs are not what a screen reader should find"
echo "PASS"
