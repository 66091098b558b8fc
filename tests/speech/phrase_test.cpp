// The announcement composed for a time of day, in every language and style.
#include "speech/phrase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "state/program_state.h"
#include "platform/sim/sim_backend.h"
#include "speech/vocabulary.h"

namespace {

class PhraseTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  std::string At(int hour, int minute, int language, int twelveHour = 0, int noItIs = 0) {
    sim.Start(1997, 3, 5, hour, minute, 30);
    g_State.settings.Language = static_cast<int16_t>(language);
    g_State.settings.TwelveHourDisplay = static_cast<int16_t>(twelveHour);
    g_State.settings.NoItIs = static_cast<int16_t>(noItIs);
    char out[kTextSize];
    std::memset(out, 'x', sizeof out);
    ComposePhrase(out);
    return out;
  }
  SimBackend sim;
};

struct Example {
  int hour, minute, language, twelveHour, noItIs;
  const char* phrase;
};

const Example kExamples[] = {
    {9, 5, kEnglish, 0, 0, "_itis_9_o_5"},
    {21, 30, kEnglish, 1, 0, "_itis_9_30_pm"},
    {0, 0, kEnglish, 1, 0, "_itis_12_oclck_am"},
    {12, 0, kEnglish, 1, 0, "_itis_12_oclck_pm"},
    {0, 0, kEnglish, 0, 0, "_itis_0_oclck"},
    {10, 10, kEnglish, 0, 0, "_itis_10_10"},
    {10, 1, kEnglish, 0, 0, "_itis_10_o_1"},
    {13, 9, kEnglish, 0, 1, "_13_o_9"},
    {21, 21, kGerman, 0, 0, "_esist_1b_und_20_uhr_1b_und_20"},
    {13, 1, kGerman, 0, 0, "_esist_3_10_uhr_1"},
    {7, 0, kGerman, 0, 1, "_7_uhr"},
    {1, 0, kGerman, 0, 0, "_esist_1b_uhr"},
    {21, 1, kFrench, 0, 0, "_ilest_20_et_1b_heure_et_1"},
    {2, 15, kFrench, 0, 0, "_ilest_2_sheur_15"},
    {23, 0, kFrench, 0, 0, "_ilest_20_3_sheur"},
    {1, 0, kFrench, 0, 0, "_ilest_1b_heure"},
    {21, 0, kFrench, 1, 0, "_ilest_9_heure"},
    {22, 0, kFrench, 1, 0, "_ilest_10_heure"},
    {10, 30, kSwedish, 0, 0, "_klock_10_och_3_10"},
    {13, 1, kSwedish, 0, 0, "_klock_13_och_1"},
    {8, 0, kSwedish, 0, 0, "_klock_8"},
    {10, 30, kJapanese, 0, 0, "_10_ji_3_10_fun_desu"},
    {10, 30, kJapanese, 0, 1, "_10_ji_3_10_fun"},
    {10, 0, kJapanese, 0, 1, "_10_ji"},
    {13, 1, kJapanese, 1, 0, "_1_ji_1_fun_desu"},
};

TEST_F(PhraseTest, Examples) {
  for (const Example& e : kExamples)
    EXPECT_EQ(At(e.hour, e.minute, e.language, e.twelveHour, e.noItIs), e.phrase)
        << e.hour << ":" << e.minute << " language " << e.language;
}

TEST_F(PhraseTest, LanguageOutsideTheTableGivesTheEmptyText) {
  EXPECT_EQ(At(9, 5, 5), "");
  EXPECT_EQ(At(9, 5, -1), "");
}

// Every minute of the day in every language and style: phrases fit, use only
// required tokens, and together use every required token.
TEST_F(PhraseTest, SweepOfTheDayUsesExactlyTheRequiredWords) {
  for (int language = 0; language < 5; ++language) {
    std::set<std::string> required, produced;
    for (int j = 0; j < kRequiredSlots; ++j)
      if (RequiredWords[language][j][0]) required.insert(RequiredWords[language][j]);
    for (int style = 0; style < 4; ++style) {
      for (int minuteOfDay = 0; minuteOfDay < 24 * 60; ++minuteOfDay) {
        std::string phrase = At(minuteOfDay / 60, minuteOfDay % 60, language, style & 1, style >> 1);
        ASSERT_LE(phrase.size(), 30u) << phrase;
        ASSERT_FALSE(phrase.empty());
        ASSERT_EQ(phrase[0], '_');
        size_t start = 0;
        while (start < phrase.size()) {
          size_t end = phrase.find('_', start + 1);
          if (end == std::string::npos) end = phrase.size();
          std::string token = phrase.substr(start, end - start);
          ASSERT_TRUE(required.count(token)) << "language " << language << " token " << token << " in " << phrase;
          produced.insert(token);
          start = end;
        }
      }
    }
    EXPECT_EQ(produced, required) << "language " << language;
  }
}

}  // namespace
