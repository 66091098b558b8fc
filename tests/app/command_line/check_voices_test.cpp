// --check-voices reports every language as complete or lists exactly the files missing from the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/command_line/cli_support.h"

namespace cli_test {
namespace {

// Runs the real program with --check-voices on folders of empty files and compares its exit
// status, output and error text with what is absent from the folder. All tests but the last fill a
// temporary folder from the generated voice names, most of them with some names left out. The
// table-driven test and the one without a folder argument read the output through ParseReport,
// while the others compare the text itself. kCodes and kNames run in parallel, in the order the
// report has to list the languages.
constexpr const char* kTime = "2024-03-05 07:09:20";
const char* const kCodes[] = {"ge", "en", "fr", "sw", "jp"};
const char* const kNames[] = {"German", "English", "French", "Swedish", "Japanese"};

// The report as language code -> missing files; a complete language maps to an
// empty set. Lines that fit no form are collected in `stray`.
struct Report {
  std::map<std::string, std::set<std::string>> missing;
  std::map<std::string, size_t> announced;  // the count on an "incomplete" line
  std::vector<std::string> order;           // codes in the order reported
  std::vector<std::string> stray;
};

Report ParseReport(const std::string& text) {
  Report report;
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    // An indented line belongs to the language last reported as incomplete. After a complete one
    // `current` is empty, so an indented line there ends up in `stray`.
    if (line.rfind("  ", 0) == 0 && !current.empty()) {
      report.missing[current].insert(line.substr(2));
      continue;
    }
    bool known = false;
    for (int i = 0; i < 5; ++i) {
      std::string head = std::string(kNames[i]) + " (" + kCodes[i] + "): ";
      if (line.rfind(head, 0) != 0) continue;
      std::string rest = line.substr(head.size());
      current = kCodes[i];
      report.order.push_back(current);
      // Indexing alone creates the empty set, so a complete language has an entry too and the map
      // can be compared whole with the expected one.
      report.missing[current];
      if (rest == "complete") {
        known = true;
        current.clear();
      } else if (rest.rfind("incomplete, ", 0) == 0 && rest.ends_with(" of its files missing:")) {
        known = true;
        // 12 is the length of "incomplete, ", and stoul stops at the space after the digits:
        // "incomplete, 2 of its files missing:" gives 2.
        report.announced[current] = std::stoul(rest.substr(12));
      }
    }
    if (!known) report.stray.push_back(line);
  }
  return report;
}

struct CheckCase {
  const char* name;
  std::vector<std::string> removed;      // files taken out of a complete folder
  std::vector<std::string> madeFolders;  // files replaced by a folder of the same name
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in CheckCase's namespace.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class CheckVoices : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckVoices, ListsExactlyTheFilesTaken) {
  const CheckCase& c = GetParam();
  TempFolder home, voices;
  std::vector<std::string> names = GeneratedVoiceNames();
  ASSERT_GT(names.size(), 100u) << "the generated voice folder is missing or incomplete";
  std::map<std::string, std::set<std::string>> expected;
  // Gives each language an empty set, to match the entry ParseReport makes for a complete one.
  for (const char* code : kCodes) expected[code];
  for (const std::vector<std::string>* list : {&c.removed, &c.madeFolders}) {
    for (const std::string& gone : *list) {
      auto it = std::find(names.begin(), names.end(), gone);
      ASSERT_NE(it, names.end()) << gone;
      names.erase(it);
      // The first two letters of a file name are its language code: en_itis.wav is expected under
      // "en".
      expected[gone.substr(0, 2)].insert(gone);
    }
  }
  MakeEmptyFiles(voices.Path(), names);
  // These names were erased from `names` above, so no file stands where the folder has to be made.
  for (const std::string& folder : c.madeFolders) std::filesystem::create_directory(voices / folder);
  // Files the check does not ask for change nothing.
  WriteFile(voices / "readme.txt", "");
  WriteFile(voices / "en_extra.wav", "");

  RunResult run = RunProgram({{"--check-voices", voices.Path()}, home.Path(), home.Path(), kTime});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  Report report = ParseReport(run.out);
  EXPECT_EQ(report.order, std::vector<std::string>(std::begin(kCodes), std::end(kCodes))) << run.out;
  EXPECT_TRUE(report.stray.empty()) << run.out;
  EXPECT_EQ(report.missing, expected) << run.out;
  for (const auto& [code, count] : report.announced) EXPECT_EQ(count, expected[code].size()) << code;
}

// The expected status is 0 as long as one language is complete, as in OnlyGermanLeft, and 1 when
// none is.
const CheckCase kCases[] = {
    {"CompleteFolder", {}, {}, 0},
    {"OneEnglishWord", {"en_itis.wav"}, {}, 0},
    {"WordsOfThreeLanguages", {"ge_und.wav", "fr_sheur.wav", "fr_1b.wav", "sw_och.wav"}, {}, 0},
    {"AFolderIsNoVoiceFile", {}, {"en_am.wav"}, 0},
    {"OnlyGermanLeft", {"en_0.wav", "en_pm.wav", "fr_heure.wav", "sw_klock.wav", "jp_desu.wav", "jp_0.wav"}, {}, 0},
    {"NoLanguageComplete", {"ge_esist.wav", "en_10b.wav", "fr_ilest.wav", "sw_19.wav", "jp_fun.wav"}, {}, 1},
};

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, CheckVoices, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

TEST(CheckVoicesReport, HasOneLinePerLanguageAndOneLinePerMissingFile) {
  TempFolder home, voices;
  std::vector<std::string> names = GeneratedVoiceNames();
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return n == "fr_et.wav" || n == "fr_0.wav"; }),
              names.end());
  MakeEmptyFiles(voices.Path(), names);
  RunResult run = RunProgram({{"--check-voices=" + voices.Path()}, home.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "German (ge): complete\n"
            "English (en): complete\n"
            "French (fr): incomplete, 2 of its files missing:\n"
            "  fr_0.wav\n"
            "  fr_et.wav\n"
            "Swedish (sw): complete\n"
            "Japanese (jp): complete\n");
}

TEST(CheckVoicesReport, ChecksTheCurrentDirectoryWithoutFolder) {
  TempFolder home, voices;
  std::vector<std::string> names = GeneratedVoiceNames();
  std::vector<std::string> kept;
  for (const std::string& n : names)
    if (n.rfind("sw_", 0) == 0) kept.push_back(n);
  MakeEmptyFiles(voices.Path(), kept);
  // No folder is given, so the voice folder is passed as the working directory instead.
  RunResult run = RunProgram({{"--check-voices"}, voices.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 0) << run.out;
  Report report = ParseReport(run.out);
  EXPECT_TRUE(report.missing["sw"].empty());
  // The folder holds Swedish files alone, so each count here is the full number of files the check
  // wants for that language. It changes when a word is added or removed.
  EXPECT_EQ(report.missing["ge"].size(), 24u);
  EXPECT_EQ(report.missing["en"].size(), 25u);
  EXPECT_EQ(report.missing["fr"].size(), 26u);
  EXPECT_EQ(report.missing["jp"].size(), 14u);
}

TEST(CheckVoicesReport, AFolderThatDoesNotExistIsAnError) {
  TempFolder home;
  RunResult run = RunProgram({{"--check-voices", home / "nowhere"}, home.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "hourherald: " + (home / "nowhere") + ": does not exist\n");
}

}  // namespace
}  // namespace cli_test
