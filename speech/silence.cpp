// Decides whether a scheduled announcement stays silent: quiet hours and calls.
#include "speech/silence.h"

#include "state/program_state.h"
#include "state/time_of_day.h"

// Turns the clock's time into a minute of the day, tests it against the quiet range, and joins the
// result with the call check.
int InQuietRange(int minute, int from, int until) {
  // Without this test, an `until` of -1 would count as a range past midnight.
  if (minute < 0 || from < 0 || until < 0) return 0;
  if (from <= until) return minute >= from && minute < until ? 1 : 0;
  // From 1320 until 360, minutes 1380 and 300 match, 720 does not.
  return minute >= from || minute < until ? 1 : 0;  // passes midnight
}

int InQuietHours() {
  int hour = 0, minute = 0;
  ReadHourAndMinute(&hour, &minute);
  return InQuietHoursAt(hour * 60 + minute);
}

int InQuietHoursAt(int minuteOfDay) {
  const Settings& set = g_State.settings;
  if (!set.QuietHoursEnabled) return 0;
  return InQuietRange(minuteOfDay, MinuteOfDay(set.QuietFrom), MinuteOfDay(set.QuietUntil));
}

int SilencedByCall() { return g_State.settings.SilentDuringCalls && PhoneCallActive() ? 1 : 0; }

// Within quiet hours the call check is not run.
int ScheduledSpeechSilenced() { return InQuietHours() || SilencedByCall() ? 1 : 0; }
