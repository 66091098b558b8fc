// The number words, fixed words and required voice files of the five languages.
#include "speech/vocabulary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct RowCase {
  int n;
  const char* words[kLanguageCount];  // German, English, French, Swedish, Japanese
};

// Rows as written out, and examples of the rule for 21..59.
const RowCase kRows[] = {
    {0, {"_0", "_0", "_0", "_0", "_0"}},
    {1, {"_1b", "_1", "_1b", "_1b", "_1"}},
    {7, {"_7", "_7", "_7", "_7", "_7"}},
    {10, {"_10", "_10", "_10", "_10", "_10"}},
    {11, {"_11", "_11", "_11", "_11", "_10_1"}},
    {12, {"_12", "_12", "_12", "_12", "_10_2"}},
    {13, {"_3_10", "_13", "_13", "_13", "_10_3"}},
    {14, {"_14", "_4_10b", "_14", "_14", "_10_4"}},
    {15, {"_5_10", "_15", "_15", "_15", "_10_5"}},
    {16, {"_16", "_6_10b", "_16", "_16", "_10_6"}},
    {17, {"_17", "_7_10b", "_10_7", "_17", "_10_7"}},
    {18, {"_8_10", "_8_10b", "_10_8", "_18", "_10_8"}},
    {19, {"_9_10", "_9_10b", "_10_9", "_19", "_10_9"}},
    {20, {"_20", "_20", "_20", "_20", "_2_10"}},
    {21, {"_1b_und_20", "_20_1", "_20_et_1", "_20_1", "_2_10_1"}},
    {22, {"_2_und_20", "_20_2", "_20_2", "_20_2", "_2_10_2"}},
    {30, {"_30", "_30", "_30", "_3_10", "_3_10"}},
    {31, {"_1b_und_30", "_30_1", "_30_et_1", "_3_10_1", "_3_10_1"}},
    {35, {"_5_und_30", "_30_5", "_30_5", "_3_10_5", "_3_10_5"}},
    {40, {"_40", "_40", "_40", "_40", "_4_10"}},
    {41, {"_1b_und_40", "_40_1", "_40_et_1", "_40_1", "_4_10_1"}},
    {49, {"_9_und_40", "_40_9", "_40_9", "_40_9", "_4_10_9"}},
    {50, {"_50", "_50", "_50", "_5_10", "_5_10"}},
    {59, {"_9_und_50", "_50_9", "_50_9", "_5_10_9", "_5_10_9"}},
};

TEST(NumberWords, RowsMatchTheTableAndTheRule) {
  for (const RowCase& row : kRows)
    for (int lang = 0; lang < kLanguageCount; ++lang)
      EXPECT_STREQ(NumberWords[row.n][lang], row.words[lang]) << "n=" << row.n << " lang=" << lang;
}

TEST(NumberWords, EveryCellFitsWithItsTerminator) {
  size_t longest = 0;
  for (int n = 0; n < 60; ++n)
    for (int lang = 0; lang < kLanguageCount; ++lang) {
      size_t len = strnlen(NumberWords[n][lang], kNumberWordCell);
      ASSERT_LT(len, static_cast<size_t>(kNumberWordCell));
      ASSERT_GT(len, 0u);
      longest = std::max(longest, len);
    }
  EXPECT_EQ(longest, 10u);  // "_1b_und_20" and its kin
}

// A Language setting that names no language reads as German, the first row, for the
// button, the caption and the voice files alike.
TEST(LanguageOf, ASettingOutOfRangeGivesGerman) {
  for (int language = 0; language < kLanguageCount; ++language) {
    EXPECT_TRUE(IsLanguage(language));
    // Compares addresses, not contents: LanguageOf must return a reference to the table's own row,
    // not to a copy.
    EXPECT_EQ(&LanguageOf(language), &LanguageTable[language]);
  }
  // Takes the values just outside both ends, -1 and kLanguageCount, and two far outside.
  for (int language : {-1, kLanguageCount, 99, -32768}) {
    EXPECT_FALSE(IsLanguage(language)) << language;
    EXPECT_EQ(&LanguageOf(language), &LanguageTable[kGerman]) << language;
  }
  char name[kVoiceFileNameSize];
  EXPECT_STREQ(VoiceFileName(name, sizeof name, kSwedish, "_klock"), "sw_klock.wav");
  // 7 names no language, so the file name gets the German prefix "ge".
  EXPECT_STREQ(VoiceFileName(name, sizeof name, 7, "_uhr"), "ge_uhr.wav");
}

// The word cut that SpeakNextWord and --speak --dry-run share: one token, a lone "_"
// before another underscore, nothing at the end.
TEST(WordLength, CutsOneTokenAtATime) {
  struct Case {
    const char* text;
    int length;
  };
  // "_esist_3_uhr" gives 6 because the token "_esist" ends before the next underscore. In "__x"
  // the second underscore already starts a new token, which leaves the first with length 1.
  const Case cases[] = {
      {"_esist_3_uhr", 6}, {"_3_uhr", 2}, {"_uhr", 4}, {"__x", 1}, {"_", 1}, {"", 0}, {"_20_et_1b", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(WordLength(c.text), c.length) << c.text;
}

}  // namespace
