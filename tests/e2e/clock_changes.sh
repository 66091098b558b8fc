#!/usr/bin/env bash
# The real program's minute tick when the wall clock changes while it runs, with
# English, Interval=1 and NoTimeAtStartUp=1 (nothing is said at start-up). One case
# per run, named by the first argument:
#
#   back      started at 09:04:40 on 5 March 1997; the clock (libfaketime's offset,
#             read from a file) is set back an hour once the title reads " 09:04 "
#   forward   the same, set forward an hour
#   summer    TZ=Europe/Berlin, started at 01:59:40 on 31 March 2024: the clock
#             runs on into summer time, 02:00 becomes 03:00
#   winter    TZ=Europe/Berlin, started at 02:59:40 summer time on 27 October 2024:
#             the clock runs on out of summer time, 03:00 becomes 02:00
#
# In each the title goes from the minute before straight to the new one and that
# minute's time is heard, once, and nothing else. When the clock is set the
# program's wall-clock timer is faked along with it (libfaketime translates the
# timer's time when it is armed), so the change shows as the faked minute begins.
#
# The real system clock is not set: that would change the clock of every program on
# the machine, and a container is mostly not allowed to. The simulation's tests
# (tests/reliability/clock_jump_test.cpp) cover the program being told of a change
# at once, and a resume.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

case ${1:-} in
  back) start="1997-03-05 09:04:40" zone=UTC before=" 09:04 " shift_by=-3600 after=" 08:05 " words="en_itis en_8 en_o en_5" ;;
  forward) start="1997-03-05 09:04:40" zone=UTC before=" 09:04 " shift_by=3600 after=" 10:05 " words="en_itis en_10 en_o en_5" ;;
  # The start as UTC: 00:59:40 UTC is 01:59:40 in Berlin's winter time (UTC+1), and
  # 00:59:40 UTC in October 02:59:40 of its summer time (UTC+2).
  summer) start="2024-03-31 00:59:40" zone=Europe/Berlin before=" 01:59 " shift_by=0 after=" 03:00 " words="en_itis en_3 en_oclck" ;;
  winter) start="2024-10-27 00:59:40" zone=Europe/Berlin before=" 02:59 " shift_by=0 after=" 02:00 " words="en_itis en_2 en_oclck" ;;
  *) echo "usage: clock_changes.sh back|forward|summer|winter" >&2; exit 2 ;;
esac
if [ "$zone" != UTC ] && [ ! -e "/usr/share/zoneinfo/$zone" ]; then
  echo "SKIP: the time zone $zone is not installed (tzdata; run scripts/setup)"
  exit "$e2e_skip_status"
fi

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 250
e2e_settings "[General]" "Language=1" "Interval=1" "[Miscellaneous]" "ShowCurrentDate=0" "NoTimeAtStartUp=1"
e2e_start_clock_set_later "$start" TZ="$zone"
e2e_find_window 10

deadline=$((SECONDS + 15))
until [ "$(e2e_title)" = "$before" ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the title never read \"$before\""
  e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
  sleep 0.05
done
[ "$shift_by" -eq 0 ] || e2e_set_clock_by "$shift_by"

titles=("$before")
deadline=$((SECONDS + 40))
while [ "$SECONDS" -lt "$deadline" ]; do
  title=$(e2e_title) || e2e_fail "the window's title cannot be read"
  [ "${titles[-1]}" != "$title" ] && titles+=("$title")
  [ "$title" = "$after" ] && break
  e2e_alive "$e2e_clock_pid" || e2e_fail "the clock ended"
  sleep 0.05
done
printf 'title seen: "%s"\n' "${titles[@]}"
if [ ${#titles[@]} -ne 2 ] || [ "${titles[1]}" != "$after" ]; then
  e2e_fail "the title did not go from \"$before\" straight to \"$after\""
fi

read -ra expected <<<"$words"
e2e_wait_for_words "${#expected[@]}" 20
# A little longer, for a doubled announcement to be heard too.
sleep 2
e2e_words
e2e_expect_words "$words" "as the clock changed ($1)"
echo "PASS"
