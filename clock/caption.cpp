// Writes the time (and the date) into the main window's caption once per minute.
#include "clock/caption.h"

#include "speech/vocabulary.h"
#include "state/program_state.h"
#include "state/time_of_day.h"

namespace {
// A space, five two-digit elements at most and the NUL.
constexpr size_t kDateTextSize = 12;
constexpr size_t kDateBufferSize = 20;
}  // namespace

char* FormatDate(char* out) {
  const Settings& set = g_State.settings;
  out[0] = '\0';
  if (!set.ShowCurrentDate) return out;
  int16_t day, month, year;
  LocalDate(&day, &month, &year);
  const char* pattern = LanguageOf(set.Language).datePattern;
  CopyText(out, kDateTextSize, " ");
  for (int i = 0; i < kDatePatternCell - 1 && pattern[i]; ++i) {
    char part[4];
    switch (pattern[i]) {
      case 'd': FormatText(part, sizeof part, "%02d", day); break;
      case 'm': FormatText(part, sizeof part, "%02d", month); break;
      case 'y': FormatText(part, sizeof part, "%02d", year); break;
      default: part[0] = pattern[i], part[1] = '\0'; break;
    }
    AppendText(out, kDateTextSize, part);
  }
  return out;
}

void UpdateCaption(HWND hwnd) {
  ProgramState& s = g_State;
  int hour, minute;
  ReadHourAndMinute(&hour, &minute);
  if (minute == s.LastShownMinute) return;  // only the minute is compared
  s.LastShownMinute = static_cast<int16_t>(minute);

  const char* suffix = "";
  if (s.settings.TwelveHourDisplay) {
    suffix = hour < 12 ? "am" : "pm";
    hour = TwelveHourOf(hour);
  }
  char date[kDateBufferSize];
  FormatDate(date);
  FormatText(s.CaptionText, kCaptionSize, " %02d:%02d %s%s", hour, minute, suffix, date);
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.CaptionText));
}
