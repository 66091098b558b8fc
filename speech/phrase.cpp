// Composes the token string of one announcement from the clock, per language grammar.
#include "speech/phrase.h"

#include "state/program_state.h"
#include "speech/vocabulary.h"

namespace {

void Add(char* out, const char* token) { AppendText(out, kTextSize, token); }

}  // namespace

void ComposePhrase(char* out) {
  const Settings& set = g_State.settings;
  out[0] = '\0';

  char now[9];
  TimeOfDayText(now);
  int hour = (now[0] - '0') * 10 + (now[1] - '0');
  int minute = (now[3] - '0') * 10 + (now[4] - '0');
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return;

  bool morning = false;
  if (set.TwelveHourDisplay) {
    morning = hour < 12;
    hour %= 12;
    if (hour == 0) hour = 12;
  }

  int language = set.Language;
  if (language < 0 || language > 4) return;
  auto W = [language](int n) { return NumberWords[n][language]; };

  switch (language) {
    case kGerman:
      if (!set.NoItIs) Add(out, "_esist");
      Add(out, W(hour));
      Add(out, "_uhr");
      if (minute > 0) Add(out, minute == 1 ? "_1" : W(minute));
      break;
    case kEnglish:
      if (!set.NoItIs) Add(out, "_itis");
      Add(out, W(hour));
      if (minute == 0) {
        Add(out, "_oclck");
      } else {
        if (minute < 10) Add(out, "_o");
        Add(out, W(minute));
      }
      if (set.TwelveHourDisplay) Add(out, morning ? "_am" : "_pm");
      break;
    case kFrench:
      if (!set.NoItIs) Add(out, "_ilest");
      Add(out, W(hour));
      if (hour == 21) Add(out, "b");  // "_20_et_1" becomes "_20_et_1b"
      Add(out, (hour == 2 || hour == 3 || hour == 22 || hour == 23) ? "_sheur" : "_heure");
      if (minute > 0) Add(out, minute == 1 ? "_et_1" : W(minute));
      break;
    case kSwedish:
      if (!set.NoItIs) Add(out, "_klock");
      Add(out, W(hour));
      if (minute > 0) {
        Add(out, "_och");
        Add(out, minute == 1 ? "_1" : W(minute));
      }
      break;
    case kJapanese:
      Add(out, W(hour));
      Add(out, "_ji");
      if (minute > 0) {
        Add(out, W(minute));
        Add(out, "_fun");
      }
      if (!set.NoItIs) Add(out, "_desu");
      break;
  }
}
