// Decides whether a scheduled announcement stays silent: quiet hours and calls.
#include "speech/silence.h"

#include "state/program_state.h"
#include "state/time_of_day.h"

int MinuteOfDay(const char* text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The tests run left to right and stop at the first mismatch, so a short text is never read past
  // its NUL.
  if (!digit(text[0]) || !digit(text[1]) || text[2] != ':' || !digit(text[3]) || !digit(text[4])) return -1;
  int hours = (text[0] - '0') * 10 + (text[1] - '0');
  int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return -1;
  return hours * 60 + minutes;
}

int InQuietRange(int minute, int from, int until) {
  // A malformed QuietFrom or QuietUntil arrives here as -1, which makes the range empty.
  if (minute < 0 || from < 0 || until < 0) return 0;
  if (from <= until) return minute >= from && minute < until ? 1 : 0;
  // With from 1320 (22:00) and until 360 (06:00), 1410 passes the first test, 359 the second, and
  // 360 neither.
  return minute >= from || minute < until ? 1 : 0;  // passes midnight
}

int InQuietHours() {
  const Settings& set = g_State.settings;
  if (!set.QuietHoursEnabled) return 0;
  int hour = 0, minute = 0;
  ReadHourAndMinute(&hour, &minute);
  return InQuietRange(hour * 60 + minute, MinuteOfDay(set.QuietFrom), MinuteOfDay(set.QuietUntil));
}

int SilencedByCall() { return g_State.settings.SilentDuringCalls && PhoneCallActive() ? 1 : 0; }

// PhoneCallActive is reached only outside the quiet hours and with SilentDuringCalls set.
int ScheduledSpeechSilenced() { return InQuietHours() || SilencedByCall() ? 1 : 0; }
