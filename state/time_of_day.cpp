// Times of day: the current hour and minute, and the one reader of time texts.
#include "state/time_of_day.h"

#include "state/program_state.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The value of `count` digits at `p`.
int DigitsValue(const char* p, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = 10 * value + (p[i] - '0');
  return value;
}

enum class Half { kNone, kMorning, kAfternoon };

// Reads an optional "am" or "pm" (each letter may be followed by a dot) at `p`, and
// then only blanks to the end. Returns 0 when anything else follows.
int ReadSuffix(const char* p, Half* half) {
  p = SkipBlanks(p);
  *half = Half::kNone;
  if (Lower(*p) == 'a' || Lower(*p) == 'p') {
    *half = Lower(*p) == 'a' ? Half::kMorning : Half::kAfternoon;
    ++p;
    if (*p == '.') ++p;
    if (Lower(*p) != 'm') return 0;
    ++p;
    if (*p == '.') ++p;
  }
  return *SkipBlanks(p) == '\0' ? 1 : 0;
}

bool IsFieldSeparator(char c) { return c == ':' || c == '.' || c == ','; }

}  // namespace

void ReadHourAndMinute(int* hour, int* minute) {
  char now[kTimeTextSize];
  TimeOfDayText(now);
  int minuteOfDay = MinuteOfDay(now);
  if (minuteOfDay < 0) minuteOfDay = 0;  // the platform's clock text is always hh:mm:ss
  *hour = minuteOfDay / 60;
  *minute = minuteOfDay % 60;
}

int32_t LocalMinuteNumber(const ClockReading& reading) {
  // Days since 1970-01-01 of the civil date (the proleptic Gregorian calendar).
  const int year = reading.year - (reading.month <= 2 ? 1 : 0);
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int month = reading.month;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + reading.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int32_t days = era * 146097 + dayOfEra - 719468;
  return days * 1440 + reading.hour * 60 + reading.minute;
}

int32_t UtcMinuteNumber(const ClockReading& reading) { return LocalMinuteNumber(reading) - reading.utcOffset; }

int TwelveHourOf(int hour) {
  hour %= 12;
  return hour == 0 ? 12 : hour;
}

int SecondOfDay(const char* text) {
  const int minute = MinuteOfDay(text);
  if (minute < 0 || !IsDigit(text[6]) || !IsDigit(text[7])) return 0;
  return 60 * minute + DigitsValue(text + 6, 2);
}

int MinuteOfDay(const char* text) {
  if (!IsDigit(text[0]) || !IsDigit(text[1]) || text[2] != ':' || !IsDigit(text[3]) || !IsDigit(text[4])) return -1;
  const int hours = DigitsValue(text, 2);
  const int minutes = DigitsValue(text + 3, 2);
  if (hours > 23 || minutes > 59) return -1;
  return hours * 60 + minutes;
}

int ReadTypedTime(const char* text, int* hour, int* minute) {
  const char* p = SkipBlanks(text);
  const char* digits = p;
  while (IsDigit(*p) && p - digits < 5) ++p;
  const int count = static_cast<int>(p - digits);
  if (count == 0 || count > 4) return 0;

  int hours = 0;
  int minutes = 0;
  if (count >= 3) {
    // HMM or HHMM: the last two digits are the minute.
    hours = DigitsValue(digits, count - 2);
    minutes = DigitsValue(digits + count - 2, 2);
  } else {
    hours = DigitsValue(digits, count);
    const char* afterHour = p;
    p = SkipBlanks(p);
    const bool blanks = p != afterHour;
    bool separator = false;
    if (IsFieldSeparator(*p) || Lower(*p) == 'h') {
      const bool hourMark = Lower(*p) == 'h';
      separator = true;
      p = SkipBlanks(p + 1);
      // "19h" is the full hour; ":" and the others need a minute after them.
      if (hourMark && !IsDigit(*p)) separator = false;
    }
    if (separator || (blanks && IsDigit(*p))) {
      if (!IsDigit(p[0]) || !IsDigit(p[1]) || IsDigit(p[2])) return 0;
      minutes = DigitsValue(p, 2);
      p += 2;
    }
  }
  Half half = Half::kNone;
  if (!ReadSuffix(p, &half)) return 0;
  if (minutes > 59) return 0;
  if (half == Half::kNone) {
    if (hours > 23) return 0;
  } else {
    if (hours < 1 || hours > 12) return 0;
    hours %= 12;
    if (half == Half::kAfternoon) hours += 12;
  }
  *hour = hours;
  *minute = minutes;
  return 1;
}
