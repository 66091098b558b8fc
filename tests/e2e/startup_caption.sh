#!/usr/bin/env bash
# The caption clock of the real program: started at 09:04:50 on 5 March 1997 with
# English and the date on, the window title reads " 09:04  03/05/97" and, once the
# faked clock has passed the minute, " 09:05  03/05/97". The ten seconds before the
# minute leave a busy machine time to start the program and show its first caption.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=0" "[Miscellaneous]" "ShowCurrentDate=1"
e2e_start_clock_at "1997-03-05 09:04:50"
e2e_find_window 10

# Every title the window shows, in order; the minute changes ten seconds after the
# start, and the tick at the start of that minute shows it.
titles=()
deadline=$((SECONDS + 40))
while [ "$SECONDS" -lt "$deadline" ]; do
  title=$(e2e_title) || e2e_fail "the window's title cannot be read"
  if [ ${#titles[@]} -eq 0 ] || [ "${titles[-1]}" != "$title" ]; then titles+=("$title"); fi
  [ "$title" = " 09:05  03/05/97" ] && break
  e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
  sleep 0.05
done
printf 'title seen: "%s"\n' "${titles[@]}"

# The window starts with the program's name until the first tick writes the caption.
[ "${titles[0]}" = HourHerald ] && titles=("${titles[@]:1}")
if [ ${#titles[@]} -lt 1 ] || [ "${titles[0]}" != " 09:04  03/05/97" ]; then
  e2e_fail "the first caption is not \" 09:04  03/05/97\""
fi
if [ ${#titles[@]} -ne 2 ] || [ "${titles[1]}" != " 09:05  03/05/97" ]; then
  e2e_fail "the caption did not go from \" 09:04  03/05/97\" straight to \" 09:05  03/05/97\" within 40 s"
fi
echo "PASS"
