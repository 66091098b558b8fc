// The announcement composed for a time of day, in every language and style.
#include "speech/phrase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/sim_backend.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"

namespace {

// The tokens of a token string, in order.
std::vector<std::string> Tokens(const std::string& phrase) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start < phrase.size()) {
    size_t end = phrase.find('_', start + 1);
    if (end == std::string::npos) end = phrase.size();
    tokens.push_back(phrase.substr(start, end - start));
    start = end;
  }
  return tokens;
}

template <int Count>
std::set<std::string> Slots(const char (&slots)[Count][kRequiredSlotCell]) {
  std::set<std::string> tokens;
  for (const auto& slot : slots)
    if (slot[0]) tokens.insert(slot);
  return tokens;
}

// The voice folder is a fresh empty folder: no natural word is present unless a test
// puts its file there.
class PhraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    std::string pattern = (std::filesystem::temp_directory_path() / "hh-phrase-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    CopyText(g_State.VoiceFolder, kTextSize, (folder + "/").c_str());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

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
  // Puts the file of `token` in `language` into the voice folder (its content is never read).
  void AddWord(int language, const std::string& token) {
    std::ofstream(folder + "/" + LanguageTable[language].code + token + ".wav") << "RIFF";
  }
  void AddAllNaturalWords() {
    for (int language = 0; language < kLanguageCount; ++language)
      for (const std::string& token : Slots(NaturalWords[language])) AddWord(language, token);
  }
  // Every phrase of the day in one language, style (bit 0 twelve-hour, bit 1 NoItIs).
  std::vector<std::string> Day(int language, int style) {
    std::vector<std::string> phrases;
    for (int minuteOfDay = 0; minuteOfDay < 24 * 60; ++minuteOfDay)
      phrases.push_back(At(minuteOfDay / 60, minuteOfDay % 60, language, style & 1, style >> 1));
    return phrases;
  }
  SimBackend sim;
  std::string folder;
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
// required tokens, and together use every required token. The table lists each
// language's words first, its empty slots after them.
TEST_F(PhraseTest, SweepOfTheDayUsesExactlyTheRequiredWords) {
  for (int language = 0; language < kLanguageCount; ++language) {
    std::set<std::string> required, produced;
    for (int j = 0; j < kRequiredSlots; ++j) {
      if (RequiredWords[language][j][0]) {
        EXPECT_TRUE(j == 0 || RequiredWords[language][j - 1][0])
            << "language " << language << ": a gap before slot " << j;
        required.insert(RequiredWords[language][j]);
      }
    }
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

// With every natural word in the folder: the phrases a native speaker says.
const Example kNaturalExamples[] = {
    {13, 1, kGerman, 0, 0, "_esist_13_uhr_1"},
    {19, 18, kGerman, 0, 0, "_esist_19_uhr_18"},
    {21, 15, kGerman, 0, 0, "_esist_1b_und_20_uhr_15"},
    {14, 16, kEnglish, 0, 0, "_itis_14_16"},
    {17, 19, kEnglish, 0, 1, "_17_19"},
    {18, 13, kEnglish, 0, 0, "_itis_18_13"},
    {13, 0, kEnglish, 0, 0, "_itis_13_hundred"},
    {23, 0, kEnglish, 0, 1, "_20_3_hundred"},
    {0, 0, kEnglish, 0, 0, "_itis_0_hundred"},
    {12, 0, kEnglish, 0, 0, "_itis_12_oclck"},
    {9, 0, kEnglish, 0, 0, "_itis_9_oclck"},
    {13, 0, kEnglish, 1, 0, "_itis_1_oclck_pm"},
    {6, 6, kFrench, 0, 0, "_ilest_6z_heure_6"},
    {9, 10, kFrench, 0, 0, "_ilest_9v_heure_10"},
    {10, 9, kFrench, 0, 0, "_ilest_10z_heure_9"},
    {18, 19, kFrench, 0, 0, "_ilest_18_heure_19"},
    {19, 17, kFrench, 0, 0, "_ilest_19v_heure_17"},
    {20, 20, kFrench, 0, 0, "_ilest_20_heure_20n"},
    {22, 21, kFrench, 0, 0, "_ilest_20_2_sheur_20_et_1"},
    {21, 0, kFrench, 1, 0, "_ilest_9v_heure"},
    {12, 0, kFrench, 1, 0, "_ilest_midi"},
    {0, 0, kFrench, 1, 0, "_ilest_minuit"},
    {12, 20, kFrench, 1, 1, "_midi_20n"},
    {0, 1, kFrench, 1, 0, "_ilest_minuit_et_1"},
    {12, 5, kFrench, 0, 0, "_ilest_12_heure_5"},
    {0, 0, kFrench, 0, 0, "_ilest_0_heure"},
    {21, 1, kSwedish, 0, 0, "_klock_21_och_1"},
    {10, 30, kSwedish, 0, 0, "_klock_10_och_30"},
    {23, 55, kSwedish, 0, 1, "_20_3_och_50_5"},
    {21, 21, kSwedish, 0, 0, "_klock_21_och_20_1"},
    {4, 1, kJapanese, 0, 0, "_4ji_1pun_desu"},
    {14, 3, kJapanese, 0, 0, "_10_4ji_3pun_desu"},
    {17, 20, kJapanese, 0, 0, "_10_7ji_2_10pun_desu"},
    {19, 14, kJapanese, 0, 1, "_10_9ji_10_4pun"},
    {21, 36, kJapanese, 0, 0, "_2_10_1_ji_3_10_6pun_desu"},
    {9, 58, kJapanese, 0, 0, "_9ji_5_10_8pun_desu"},
    {10, 10, kJapanese, 0, 0, "_10_ji_10pun_desu"},
    {12, 2, kJapanese, 0, 0, "_10_2_ji_2_fun_desu"},
    {16, 7, kJapanese, 1, 0, "_pm_4ji_7_fun_desu"},
    {9, 0, kJapanese, 1, 0, "_am_9ji_desu"},
    {0, 30, kJapanese, 1, 1, "_am_10_2_ji_3_10pun"},
    {12, 0, kJapanese, 1, 0, "_pm_10_2_ji_desu"},
    {16, 7, kJapanese, 0, 0, "_10_6_ji_7_fun_desu"},
};

TEST_F(PhraseTest, NaturalWordsAreUsedWhereTheFolderHoldsThem) {
  AddAllNaturalWords();
  for (const Example& e : kNaturalExamples)
    EXPECT_EQ(At(e.hour, e.minute, e.language, e.twelveHour, e.noItIs), e.phrase)
        << e.hour << ":" << e.minute << " language " << e.language;
}

// Each natural word is used only when its own file is there: one word alone changes
// exactly the phrases that say it.
struct OneWordCase {
  int language;
  const char* token;
  int hour, minute;
  const char* withWord;
  const char* without;
};

const OneWordCase kOneWord[] = {
    {kGerman, "_18", 18, 18, "_esist_18_uhr_18", "_esist_8_10_uhr_8_10"},
    {kGerman, "_18", 19, 13, "_esist_9_10_uhr_3_10", "_esist_9_10_uhr_3_10"},
    {kEnglish, "_16", 16, 17, "_itis_16_7_10b", "_itis_6_10b_7_10b"},
    {kFrench, "_20n", 20, 20, "_ilest_20_heure_20n", "_ilest_20_heure_20"},
    {kFrench, "_19", 19, 19, "_ilest_10_9_heure_19", "_ilest_10_9_heure_10_9"},
    {kFrench, "_19v", 19, 19, "_ilest_19v_heure_10_9", "_ilest_10_9_heure_10_9"},
    {kSwedish, "_50", 21, 51, "_klock_20_1_och_50_1", "_klock_20_1_och_5_10_1"},
    {kJapanese, "_10pun", 10, 30, "_10_ji_3_10pun_desu", "_10_ji_3_10_fun_desu"},
    {kJapanese, "_4ji", 14, 4, "_10_4ji_4_fun_desu", "_10_4_ji_4_fun_desu"},
    {kEnglish, "_hundred", 17, 0, "_itis_7_10b_hundred", "_itis_7_10b_oclck"},
};

// The native forms of a style, each used only where its file is there: the case's hour and
// minute in the 12-hour style (twelveHour) or the 24-hour style.
struct StyleWordCase {
  int language;
  std::vector<const char*> tokens;  // the files it needs
  int hour, minute, twelveHour;
  const char* withWords;
  const char* without;
};

const StyleWordCase kStyleWords[] = {
    {kJapanese, {"_am", "_pm"}, 4, 5, 1, "_am_4_ji_5_fun_desu", "_4_ji_5_fun_desu"},
    {kJapanese, {"_am"}, 4, 5, 1, "_4_ji_5_fun_desu", "_4_ji_5_fun_desu"},  // ごぜん alone: never half the pair
    {kJapanese, {"_am", "_pm"}, 4, 5, 0, "_4_ji_5_fun_desu", "_4_ji_5_fun_desu"},
    {kFrench, {"_midi"}, 12, 10, 1, "_ilest_midi_10", "_ilest_12_heure_10"},
    {kFrench, {"_midi"}, 0, 10, 1, "_ilest_12_heure_10", "_ilest_12_heure_10"},
    {kFrench, {"_minuit"}, 0, 0, 1, "_ilest_minuit", "_ilest_12_heure"},
    {kFrench, {"_midi", "_minuit"}, 12, 0, 0, "_ilest_12_heure", "_ilest_12_heure"},
    {kEnglish, {"_hundred"}, 0, 0, 1, "_itis_12_oclck_am", "_itis_12_oclck_am"},
    {kEnglish, {"_hundred"}, 20, 0, 0, "_itis_20_hundred", "_itis_20_oclck"},
    {kEnglish, {"_hundred"}, 20, 1, 0, "_itis_20_o_1", "_itis_20_o_1"},
};

TEST_F(PhraseTest, EachNaturalWordNeedsItsOwnFile) {
  for (const OneWordCase& c : kOneWord) {
    SCOPED_TRACE(c.token);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(At(c.hour, c.minute, c.language), c.without);
    AddWord(c.language, c.token);
    EXPECT_EQ(At(c.hour, c.minute, c.language), c.withWord);
    // The same word of another language does not count.
    std::filesystem::remove(folder + "/" + LanguageTable[c.language].code + c.token + ".wav");
    AddWord((c.language + 1) % kLanguageCount, c.token);
    EXPECT_EQ(At(c.hour, c.minute, c.language), c.without);
  }
}

TEST_F(PhraseTest, StyleFormsNeedTheirOwnFiles) {
  for (const StyleWordCase& c : kStyleWords) {
    SCOPED_TRACE(std::string(c.tokens[0]) + " at " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(At(c.hour, c.minute, c.language, c.twelveHour), c.without);
    for (const char* token : c.tokens) AddWord(c.language, token);
    EXPECT_EQ(At(c.hour, c.minute, c.language, c.twelveHour), c.withWords);
    g_State.settings.NoNaturalPhrasing = 1;
    EXPECT_EQ(At(c.hour, c.minute, c.language, c.twelveHour), c.without);
    g_State.settings.NoNaturalPhrasing = 0;
  }
}

// NoNaturalPhrasing, or a set of only the required words, gives every phrase of the day
// exactly as the required grammar composes it.
TEST_F(PhraseTest, WithoutNaturalPhrasingEveryPhraseIsTheRequiredOne) {
  for (int language = 0; language < kLanguageCount; ++language) {
    for (int style = 0; style < 4; ++style) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      std::vector<std::string> required = Day(language, style);
      AddAllNaturalWords();
      g_State.settings.NoNaturalPhrasing = 1;
      EXPECT_EQ(Day(language, style), required) << "language " << language << " style " << style;
      g_State.settings.NoNaturalPhrasing = 0;
      std::vector<std::string> natural = Day(language, style);
      EXPECT_NE(natural, required) << "language " << language << " style " << style;
    }
  }
}

// Every minute of the day in every language and style with every natural word present:
// phrases fit the buffer and the 30-character bound, consist of tokens as the sequencer
// cuts them, use only required and natural words, and use every natural word.
TEST_F(PhraseTest, SweepOfTheDayWithNaturalWordsKeepsTheTokenRules) {
  AddAllNaturalWords();
  for (int language = 0; language < kLanguageCount; ++language) {
    std::set<std::string> allowed = Slots(RequiredWords[language]), natural = Slots(NaturalWords[language]);
    allowed.insert(natural.begin(), natural.end());
    std::set<std::string> produced;
    for (int style = 0; style < 4; ++style) {
      for (const std::string& phrase : Day(language, style)) {
        ASSERT_LE(phrase.size(), 30u) << phrase;
        ASSERT_FALSE(phrase.empty());
        ASSERT_EQ(phrase[0], '_') << phrase;
        for (const std::string& token : Tokens(phrase)) {
          ASSERT_GE(token.size(), 2u) << phrase;
          ASSERT_LT(token.size(), static_cast<size_t>(kRequiredSlotCell)) << phrase;
          ASSERT_TRUE(allowed.count(token)) << "language " << language << " token " << token << " in " << phrase;
          produced.insert(token);
        }
      }
    }
    for (const std::string& token : natural) EXPECT_TRUE(produced.count(token)) << "never said: " << token;
  }
}

// The ending and final word lists name exactly the words that end an announcement, with
// natural words or without: a final word never goes on to another word, an ending word
// ends some announcement.
TEST_F(PhraseTest, EndingAndFinalWordsAreTheWordsThatEndAnnouncements) {
  std::set<std::string> last[kLanguageCount], followed[kLanguageCount];
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) AddAllNaturalWords();
    for (int language = 0; language < kLanguageCount; ++language)
      for (int style = 0; style < 4; ++style)
        for (const std::string& phrase : Day(language, style)) {
          std::vector<std::string> tokens = Tokens(phrase);
          last[language].insert(tokens.back());
          followed[language].insert(tokens.begin(), tokens.end() - 1);
        }
  }
  for (int language = 0; language < kLanguageCount; ++language) {
    std::set<std::string> ending = Slots(EndingWords[language]), final = Slots(FinalWords[language]), both;
    for (const std::string& token : final) {
      EXPECT_FALSE(followed[language].count(token)) << "language " << language << ": " << token << " goes on";
      EXPECT_FALSE(ending.count(token)) << token;
    }
    both = ending;
    both.insert(final.begin(), final.end());
    EXPECT_EQ(both, last[language]) << "language " << language;
  }
}

// The natural word lists: tokens of the token notation, distinct from the required words.
TEST(NaturalWords, AreTokensThatNoRequiredListHolds) {
  for (int language = 0; language < kLanguageCount; ++language) {
    std::set<std::string> required = Slots(RequiredWords[language]);
    bool seenEmpty = false;
    for (const auto& slot : NaturalWords[language]) {
      if (slot[0] == '\0') {
        seenEmpty = true;
        continue;
      }
      EXPECT_FALSE(seenEmpty) << "empty slots come last";
      std::string token = slot;
      EXPECT_EQ(token[0], '_');
      EXPECT_EQ(token.find('_', 1), std::string::npos) << token;
      EXPECT_FALSE(required.count(token)) << token;
    }
  }
}

}  // namespace
