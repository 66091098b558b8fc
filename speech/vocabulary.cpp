// The constant vocabulary tables; number rows 21..59 are built at compile time by rule.
#include "speech/vocabulary.h"

#include <cstdio>

const LanguageEntry LanguageTable[kLanguageCount] = {
    {"ge", "Wie sp\u00E4t ist es?", "d.m.y"}, {"en", "What's the time?", "m/d/y"},
    {"fr", "Quelle heure est-il?", "d-m-y"},  {"sw", "Vad \u00E4r klockan?", "y.m.d"},
    {"jp", "Nanji desu ka?", "m/d/y"},
};

const char* const LanguageNames[kLanguageCount] = {"German", "English", "French", "Swedish", "Japanese"};

const LanguageEntry& LanguageOf(int language) { return LanguageTable[SpokenLanguage(language)]; }

char* VoiceFileName(char* out, size_t size, int language, const char* token) {
  // snprintf, not the platform's FormatText: the voice generator links this file alone.
  std::snprintf(out, size, "%s%s.wav", LanguageOf(language).code, token);
  return out;
}

char* EndingFileName(char* out, size_t size, int language, const char* token) {
  std::snprintf(out, size, "%s%s.end.wav", LanguageOf(language).code, token);
  return out;
}

int WordLength(const char* text) {
  if (text[0] == '\0') return 0;
  int length = 1;
  if (text[1] != '_')
    while (text[length] != '_' && text[length] != '\0') ++length;
  return length;
}

namespace {

// Rows 0..20 as written; columns German, English, French, Swedish, Japanese.
constexpr const char* kFirstRows[21][kLanguageCount] = {
    {"_0", "_0", "_0", "_0", "_0"},
    {"_1b", "_1", "_1b", "_1b", "_1"},
    {"_2", "_2", "_2", "_2", "_2"},
    {"_3", "_3", "_3", "_3", "_3"},
    {"_4", "_4", "_4", "_4", "_4"},
    {"_5", "_5", "_5", "_5", "_5"},
    {"_6", "_6", "_6", "_6", "_6"},
    {"_7", "_7", "_7", "_7", "_7"},
    {"_8", "_8", "_8", "_8", "_8"},
    {"_9", "_9", "_9", "_9", "_9"},
    {"_10", "_10", "_10", "_10", "_10"},
    {"_11", "_11", "_11", "_11", "_10_1"},
    {"_12", "_12", "_12", "_12", "_10_2"},
    {"_3_10", "_13", "_13", "_13", "_10_3"},
    {"_14", "_4_10b", "_14", "_14", "_10_4"},
    {"_5_10", "_15", "_15", "_15", "_10_5"},
    {"_16", "_6_10b", "_16", "_16", "_10_6"},
    {"_17", "_7_10b", "_10_7", "_17", "_10_7"},
    {"_8_10", "_8_10b", "_10_8", "_18", "_10_8"},
    {"_9_10", "_9_10b", "_10_9", "_19", "_10_9"},
    {"_20", "_20", "_20", "_20", "_2_10"},
};

// Writes into one fixed cell, never past its last byte.
struct CellWriter {
  char* cell;
  int len = 0;
  constexpr void Put(const char* s) {
    while (*s && len < kNumberWordCell - 1) cell[len++] = *s++;
  }
  constexpr void Token(int n) {
    Put("_");
    char digits[4] = {};
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (k > 0 && len < kNumberWordCell - 1) cell[len++] = digits[--k];
  }
};

// Rows 21..59 by rule: n = t + u with t the tens and u the units, d = t / 10.
constexpr void RuleCell(char* cell, int language, int n) {
  int t = n / 10 * 10, u = n % 10, d = t / 10;
  CellWriter w{cell};
  switch (language) {
    case kGerman:  // German: units "und" tens, with "_1b" for the one
      if (u == 1) w.Put("_1b_und");
      else if (u > 1) w.Token(u), w.Put("_und");
      w.Token(t);
      return;
    case kFrench:  // French: tens, then "et" before the one
      w.Token(t);
      if (u == 1) w.Put("_et_1");
      else if (u > 1) w.Token(u);
      return;
    default:  // English, Swedish, Japanese: tens then units
      if (language == kJapanese || (language == kSwedish && (t == 30 || t == 50))) {
        w.Token(d);
        w.Put("_10");
      } else {
        w.Token(t);
      }
      if (u > 0) w.Token(u);
      return;
  }
}

struct NumberWordTable {
  char cells[60][kLanguageCount][kNumberWordCell];
  constexpr NumberWordTable() : cells{} {
    for (int n = 0; n < 60; ++n) {
      for (int lang = 0; lang < kLanguageCount; ++lang) {
        if (n <= 20) {
          CellWriter w{cells[n][lang]};
          w.Put(kFirstRows[n][lang]);
        } else {
          RuleCell(cells[n][lang], lang, n);
        }
      }
    }
  }
};

constexpr NumberWordTable kNumberWordTable{};

}  // namespace

const char (&NumberWords)[60][kLanguageCount][kNumberWordCell] = kNumberWordTable.cells;

const char RequiredWords[kLanguageCount][kRequiredSlots][kRequiredSlotCell] = {
    {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",     "_9",   "_10",
     "_11", "_12", "_14", "_16", "_17", "_20", "_30", "_40", "_50", "_esist", "_uhr", "_und"},
    {"_0",  "_1",  "_2",  "_3",  "_4",  "_5",  "_6",  "_7",    "_8",     "_9", "_10", "_10b", "_11",
     "_12", "_13", "_15", "_20", "_30", "_40", "_50", "_itis", "_oclck", "_o", "_am", "_pm"},
    {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",     "_9",  "_10",    "_11",
     "_12", "_13", "_14", "_15", "_16", "_20", "_30", "_40", "_50", "_ilest", "_et", "_heure", "_sheur"},
    {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",  "_9",     "_10", "_11",
     "_12", "_13", "_14", "_15", "_16", "_17", "_18", "_19", "_20", "_40", "_klock", "_och"},
    {"_0", "_1", "_2", "_3", "_4", "_5", "_6", "_7", "_8", "_9", "_10", "_ji", "_fun", "_desu"},
};

const char NaturalWords[kLanguageCount][kNaturalSlots][kRequiredSlotCell] = {
    // German: the teens that the required set builds from a unit and "zehn"
    {"_13", "_15", "_18", "_19"},
    // English: the teens that the required set builds from a unit and "teen", and
    // "hundred" for "o'clock" after the hours 13 to 23 and 0 of the 24-hour style
    {"_14", "_16", "_17", "_18", "_19", "_hundred"},
    // French: six, neuf and dix before "heures" (siz, neuv, diz), the whole words
    // dix-sept, dix-huit and dix-neuf, dix-neuf before "heures" (neuv), and vingt
    // without its t at the end of an announcement; midi and minuit for the hours 12 and
    // 0 of the 12-hour style, in place of the hour word and "heures"
    {"_6z", "_9v", "_10z", "_17", "_18", "_19", "_19v", "_20n", "_midi", "_minuit"},
    // Swedish: tjugoett for the hour 21, trettio and femtio
    {"_21", "_30", "_50"},
    // Japanese: よじ, しちじ, くじ, and the minutes いっぷん, さんぷん, よんぷん, ろっぷん,
    // はっぷん, じゅっぷん, which also end 11, 13, 20 and the like; ごぜん (_am) and ごご (_pm)
    // before the hour of the 12-hour style
    {"_4ji", "_7ji", "_9ji", "_1pun", "_3pun", "_4pun", "_6pun", "_8pun", "_10pun", "_am", "_pm"},
};

const char EndingWords[kLanguageCount][kEndingSlots][kRequiredSlotCell] = {
    // German: a minute at the end, an hour with "Uhr" at the full hour, and the teens
    {"_1",  "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",  "_9",  "_10", "_11", "_12",
     "_13", "_14", "_15", "_16", "_17", "_18", "_19", "_20", "_30", "_40", "_50", "_uhr"},
    // English: a minute at the end and "o'clock", which "a.m." or "p.m." may follow
    {"_1",  "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",  "_9",  "_10", "_10b", "_11",   "_12",
     "_13", "_14", "_15", "_16", "_17", "_18", "_19", "_20", "_30", "_40", "_50",  "_oclck"},
    // French: a minute at the end, and "heure(s)", midi or minuit at the full hour
    {"_1",  "_2",  "_3",  "_4",  "_5",  "_6",  "_7",   "_8",  "_9",  "_10", "_11",    "_12",    "_13",   "_14",
     "_15", "_16", "_17", "_18", "_19", "_20", "_20n", "_30", "_40", "_50", "_heure", "_sheur", "_midi", "_minuit"},
    // Swedish: a minute at the end, or the hour at the full hour
    {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",  "_9",  "_10", "_11",
     "_12", "_13", "_14", "_15", "_16", "_17", "_18", "_19", "_20", "_21", "_30", "_40", "_50"},
    // Japanese without "です": the hour or minute counter ends the announcement
    {"_ji", "_fun", "_1pun", "_3pun", "_4pun", "_6pun", "_8pun", "_10pun", "_4ji", "_7ji", "_9ji"},
};

const char FinalWords[kLanguageCount][kFinalSlots][kRequiredSlotCell] = {
    {}, {"_am", "_pm", "_hundred"}, {}, {}, {"_desu"},
};
