// What a person should hear and see at a given wall time in English: the words of the announcement and the caption, written independently of the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace reliability {

constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDayMs = 24 * kHourMs;

struct WallTime {
  int year, month, day, hour, minute, second;
};

// The wall time `epochMs` milliseconds after 1970 (the simulation's clock is UTC).
inline WallTime WallAt(int64_t epochMs) {
  std::time_t seconds = static_cast<std::time_t>(epochMs >= 0 ? epochMs / 1000 : (epochMs - 999) / 1000);
  std::tm t{};
  gmtime_r(&seconds, &t);
  return WallTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

inline int64_t EpochMs(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t)) * 1000;
}

// English number words 0..59 as tokens: 13 and 15 have words of their own, 14 and
// 16..19 are the unit and "teen", from 20 on the tens and the unit.
inline std::vector<std::string> EnglishNumber(int n) {
  if (n <= 13 || n == 15) return {"_" + std::to_string(n)};
  if (n < 20) return {"_" + std::to_string(n - 10), "_10b"};
  std::vector<std::string> tokens{"_" + std::to_string(n / 10 * 10)};
  if (n % 10) tokens.push_back("_" + std::to_string(n % 10));
  return tokens;
}

// The voice files of the English announcement of hh:mm, with "it is".
inline std::vector<std::string> EnglishAnnouncement(int hour, int minute, bool twelveHour) {
  std::vector<std::string> tokens{"_itis"};
  const bool morning = hour < 12;
  if (twelveHour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  for (auto& t : EnglishNumber(hour)) tokens.push_back(t);
  if (minute == 0) {
    tokens.push_back("_oclck");
  } else {
    if (minute < 10) tokens.push_back("_o");
    for (auto& t : EnglishNumber(minute)) tokens.push_back(t);
  }
  if (twelveHour) tokens.push_back(morning ? "_am" : "_pm");
  std::vector<std::string> files;
  for (auto& t : tokens) files.push_back("en" + t + ".wav");
  return files;
}

// The English caption: " hh:mm " with "am"/"pm" in the 12-hour style, then the date
// as " mm/dd/yy" when shown.
inline std::string EnglishCaption(const WallTime& w, bool twelveHour, bool showDate) {
  int hour = w.hour;
  std::string suffix;
  if (twelveHour) {
    suffix = hour < 12 ? "am" : "pm";
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  char text[64];
  std::snprintf(text, sizeof text, " %02d:%02d %s", hour, w.minute, suffix.c_str());
  std::string caption = text;
  if (showDate) {
    std::snprintf(text, sizeof text, " %02d/%02d/%02d", w.month, w.day, w.year % 100);
    caption += text;
  }
  return caption;
}

}  // namespace reliability
