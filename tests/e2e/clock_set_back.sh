#!/usr/bin/env bash
# The real program's minute tick under a clock that is set back while it runs:
# started at 09:04:40 on 5 March 1997 with English, Interval=1 and NoTimeAtStartUp=1,
# it says nothing at start-up; the clock (libfaketime's offset, read from a file) is
# set back an hour once the title reads " 09:04 ". The program's wall-clock timer is
# faked along with the clock, so as the faked minute begins the title goes straight
# to " 08:05 " and "it is eight o five" is heard, and nothing else.
#
# A real change of the system clock, which the kernel reports to the program at once,
# would change the clock of every program on the machine; the simulation's tests
# (tests/reliability/clock_jump_test.cpp) cover those changes.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=1" "[Miscellaneous]" "ShowCurrentDate=0" "NoTimeAtStartUp=1"
e2e_start_clock_set_later "1997-03-05 09:04:40"
e2e_find_window 10

deadline=$((SECONDS + 15))
until [ "$(e2e_title)" = " 09:04 " ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the title never read \" 09:04 \""
  e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
  sleep 0.05
done
e2e_set_clock_by -3600

titles=(" 09:04 ")
deadline=$((SECONDS + 40))
while [ "$SECONDS" -lt "$deadline" ]; do
  title=$(e2e_title) || e2e_fail "the window's title cannot be read"
  [ "${titles[-1]}" != "$title" ] && titles+=("$title")
  [ "$title" = " 08:05 " ] && break
  e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
  sleep 0.05
done
printf 'title seen: "%s"\n' "${titles[@]}"
if [ ${#titles[@]} -ne 2 ] || [ "${titles[1]}" != " 08:05 " ]; then
  e2e_fail "the title did not go from \" 09:04 \" straight to \" 08:05 \""
fi

e2e_wait_for_words 4 20
e2e_expect_words "en_itis en_8 en_o en_5" "after the clock was set back an hour"
echo "PASS"
