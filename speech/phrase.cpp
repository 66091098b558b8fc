// Composes the token string of one announcement from the clock, per language grammar.
//
// The grammar says every time with the required words. Where the voice folder also
// holds a natural word (NaturalWords), that whole word takes the place of the required
// words that spell it out, so that the announcement is what a native speaker says:
// German "dreizehn" for "drei zehn", French "dix" with its liaison z before "heures",
// Japanese "よじ" for "よん じ". The native forms of the styles are natural words too:
// Japanese ごぜん and ごご before the hour of the 12-hour style, French midi and minuit for
// its hours 12 and 0, English "hundred" for "o'clock" after the hours 13 to 23 and 0 of
// the 24-hour style. Each natural word is used only when its own file is present, so a
// set without them, or NoNaturalPhrasing, gives exactly the required phrase. A natural
// phrase has at most three characters more than the required one, and at most 30.
#include "speech/phrase.h"

#include "speech/languages.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"
#include "state/time_of_day.h"

namespace {

void Add(char* out, const char* token) { AppendText(out, kTextSize, token); }

// The words of one announcement: the language, and whether natural words may be used.
struct Phrasing {
  int language;
  bool natural;  // NoNaturalPhrasing is off

  // True when the natural word `token` may be said: natural phrasing is on and its file is
  // in VoiceFolder. A folder too long to hold the name counts as not holding it.
  bool Has(const char* token) const {
    if (!natural) return false;
    char path[kTextSize];
    const ProgramState& s = g_State;
    size_t length = TextLength(s.VoiceFolder) + TextLength(LanguageTable[language].code) + TextLength(token) + 4;
    if (length >= static_cast<size_t>(kTextSize)) return false;
    FormatText(path, sizeof path, "%s%s%s.wav", s.VoiceFolder, LanguageTable[language].code, token);
    return FileExists(path) != 0;
  }

  // `word` when its file is present, else `required`.
  const char* Either(const char* word, const char* required) const { return Has(word) ? word : required; }

  // The number n as an hour or minute word: the required row of NumberWords, or the
  // whole natural word that says it.
  const char* Number(int n) const {
    const char* required = NumberWords[n][language];
    switch (language) {
      case kGerman:
        if (n == 13 || n == 15 || n == 18 || n == 19) return Either(Teen(n), required);
        return required;
      case kEnglish:
        if (n == 14 || (n >= 16 && n <= 19)) return Either(Teen(n), required);
        return required;
      case kFrench:
        if (n >= 17 && n <= 19) return Either(Teen(n), required);
        return required;
      default: return required;
    }
  }

  static const char* Teen(int n) {
    static const char* const kTeens[] = {"_13", "_14", "_15", "_16", "_17", "_18", "_19"};
    return kTeens[n - 13];
  }
};

// Swedish n from 30 to 39 or 50 to 59 with "trettio" or "femtio" when the set has
// them: "_3_10_5" becomes "_30_5".
void AddSwedishNumber(char* out, const Phrasing& p, int n) {
  if ((n / 10 == 3 || n / 10 == 5) && p.Has(n / 10 == 3 ? "_30" : "_50")) {
    Add(out, n / 10 == 3 ? "_30" : "_50");
    if (n % 10 > 0) Add(out, n % 10 == 1 ? "_1" : NumberWords[n % 10][kSwedish]);  // femtioen
    return;
  }
  Add(out, NumberWords[n][kSwedish]);
}

// A Japanese number followed by the counter `counter` ("_ji" or "_fun"). The last
// unit of the number and the counter become one natural word where the sound changes:
// よじ, しちじ, くじ; いっぷん, さんぷん, よんぷん, ろっぷん, はっぷん, じゅっぷん.
void AddJapaneseCounted(char* out, const Phrasing& p, int n, const char* counter) {
  const char* number = NumberWords[n][kJapanese];
  // The last token of the number: n itself up to 10, else its unit, or "_10" for the tens.
  int last = n <= 10 ? n : (n % 10 == 0 ? 10 : n % 10);
  bool hour = counter[1] == 'j';
  bool changes = hour ? (last == 4 || last == 7 || last == 9)
                      : (last == 1 || last == 3 || last == 4 || last == 6 || last == 8 || last == 10);
  char joined[kRequiredSlotCell];
  FormatText(joined, sizeof joined, "_%d%s", last, hour ? "ji" : "pun");
  if (changes && p.Has(joined)) {
    size_t head = TextLength(number);
    while (head > 0 && number[head - 1] != '_') --head;
    char before[kNumberWordCell];
    CopyText(before, head, number);  // the tokens before the last one (head - 1 bytes)
    Add(out, before);
    Add(out, joined);
    return;
  }
  Add(out, number);
  Add(out, counter);
}

// The French hour word and the word for "heures" after it.
void AddFrenchHour(char* out, const Phrasing& p, int hour) {
  const char* word = p.Number(hour);
  // Liaison forms before "heures": six, neuf, dix and dix-neuf with the sound they take
  // before a vowel.
  if (hour == 6) word = p.Either("_6z", word);
  if (hour == 9) word = p.Either("_9v", word);
  if (hour == 10) word = p.Either("_10z", word);
  if (hour == 19) word = p.Either("_19v", NumberWords[19][kFrench]);
  Add(out, word);
  if (hour == 21) Add(out, "b");  // "_20_et_1" becomes "_20_et_1b"
  Add(out, (hour == 2 || hour == 3 || hour == 22 || hour == 23) ? "_sheur" : "_heure");
}

}  // namespace

void ComposePhrase(char* out) {
  int hour, minute;
  ReadHourAndMinute(&hour, &minute);
  ComposePhraseFor(out, hour, minute);
}

void ComposePhraseFor(char* out, int hour, int minute) {
  const Settings& set = g_State.settings;
  out[0] = '\0';
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return;

  bool morning = false;
  if (set.TwelveHourDisplay) {
    morning = hour < 12;
    hour = TwelveHourOf(hour);
  }

  int language = set.Language;
  if (!IsLanguage(language)) return;
  const Phrasing p{language, set.NoNaturalPhrasing == 0};

  switch (language) {
    case kGerman:
      if (!set.NoItIs) Add(out, "_esist");
      Add(out, p.Number(hour));
      Add(out, "_uhr");
      if (minute > 0) Add(out, minute == 1 ? "_1" : p.Number(minute));
      break;
    case kEnglish:
      if (!set.NoItIs) Add(out, "_itis");
      Add(out, p.Number(hour));
      if (minute == 0) {
        // "thirteen hundred": the 24-hour style's full hours past noon and at midnight.
        bool hundred = !set.TwelveHourDisplay && (hour == 0 || hour >= 13);
        Add(out, hundred ? p.Either("_hundred", "_oclck") : "_oclck");
      } else {
        if (minute < 10) Add(out, "_o");
        Add(out, p.Number(minute));
      }
      if (set.TwelveHourDisplay) Add(out, morning ? "_am" : "_pm");
      break;
    case kFrench:
      if (!set.NoItIs) Add(out, "_ilest");
      // The 12-hour style's 12 is midi after noon and minuit in the morning, said without
      // "heures"; the 24-hour style says douze heures and zéro heure.
      if (set.TwelveHourDisplay && hour == 12 && p.Has(morning ? "_minuit" : "_midi"))
        Add(out, morning ? "_minuit" : "_midi");
      else AddFrenchHour(out, p, hour);
      // "vingt" ends the announcement without its t.
      if (minute == 20) Add(out, p.Either("_20n", "_20"));
      else if (minute > 0) Add(out, minute == 1 ? "_et_1" : p.Number(minute));
      break;
    case kSwedish:
      if (!set.NoItIs) Add(out, "_klock");
      if (hour == 21) Add(out, p.Either("_21", NumberWords[21][kSwedish]));  // tjugoett
      else AddSwedishNumber(out, p, hour);
      if (minute > 0) {
        Add(out, "_och");
        if (minute == 1) Add(out, "_1");
        else AddSwedishNumber(out, p, minute);
      }
      break;
    case kJapanese:
      // ごぜん or ごご before the hour of the 12-hour style, where the set has both.
      if (set.TwelveHourDisplay && p.Has("_am") && p.Has("_pm")) Add(out, morning ? "_am" : "_pm");
      AddJapaneseCounted(out, p, hour, "_ji");
      if (minute > 0) AddJapaneseCounted(out, p, minute, "_fun");
      if (!set.NoItIs) Add(out, "_desu");
      break;
  }
}
