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
    if (line.rfind("  ", 0) == 0 && !current.empty()) {
      report.missing[current].insert(line.substr(2));
      continue;
    }
    bool known = false;
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      std::string head = std::string(kNames[i]) + " (" + kCodes[i] + "): ";
      if (line.rfind(head, 0) != 0) continue;
      std::string rest = line.substr(head.size());
      current = kCodes[i];
      report.order.push_back(current);
      report.missing[current];
      if (rest == "complete") {
        known = true;
        current.clear();
      } else if (rest.rfind("incomplete, ", 0) == 0 && rest.ends_with(" of its files missing:")) {
        known = true;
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

// Without a folder the check goes through the clock's own search: each folder in its
// order, with what is wrong with it or the report of its languages, then the folder
// the clock would use, the first with a complete language, from wherever it is run.
struct SearchCase {
  const char* name;
  bool swedishHere;    // the current directory holds the Swedish voices alone
  bool installedData;  // a whole voice set in $XDG_DATA_HOME/hourherald/voices
  const char* used;    // "here", "data" or "" for none
  int status;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class CheckVoicesSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(CheckVoicesSearch, ReportsEveryFolderAndTheOneTheClockUses) {
  const SearchCase& c = GetParam();
  TempFolder home, here;
  if (c.swedishHere) {
    std::vector<std::string> kept;
    for (const std::string& n : GeneratedVoiceNames())
      if (n.rfind("sw_", 0) == 0) kept.push_back(n);
    MakeEmptyFiles(here.Path(), kept);
  }
  const std::string data = home / "data/hourherald/voices";
  if (c.installedData) {
    std::filesystem::create_directories(data);
    MakeEmptyFiles(data, GeneratedVoiceNames());
  }
  RunResult run = RunProgram({{"--check-voices"}, here.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, c.status) << run.out;
  EXPECT_EQ(run.err, "");
  const std::string& out = run.out;
  auto at = [&out](const std::string& line) { return out.find(line); };
  // The folders in the clock's order, each reported.
  ASSERT_EQ(out.rfind("Voice folders tried:\n", 0), 0u) << out;
  const size_t hereAt = at("\n" + here.Path() + ":\n");
  const size_t dataAt = c.installedData ? at("\n" + data + ":\n") : at("\n" + data + ": does not exist\n");
  const size_t systemAt = at("\n" + (home / "system/hourherald/voices") + ": does not exist\n");
  ASSERT_NE(hereAt, std::string::npos) << out;
  ASSERT_NE(dataAt, std::string::npos) << out;
  ASSERT_NE(systemAt, std::string::npos) << out;
  EXPECT_LT(hereAt, dataAt);
  EXPECT_LT(dataAt, systemAt);
  // The current directory's languages, indented under it.
  EXPECT_NE(at(c.swedishHere ? "\n  Swedish (sw): complete\n" : "\n  Swedish (sw): incomplete, "), std::string::npos)
      << out;
  EXPECT_NE(at("\n  German (ge): incomplete, 24 of its files missing:\n    ge_"), std::string::npos) << out;
  const std::string used = std::string(c.used) == "here" ? here.Path() : data;
  const std::string last = c.used[0] ? "The clock uses the voices of " + used + ".\n"
                                     : "No folder holds a complete language: the clock would not start.\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
}

INSTANTIATE_TEST_SUITE_P(Folders, CheckVoicesSearch,
                         ::testing::Values(SearchCase{"FirstCompleteFolderWins", true, true, "here", 0},
                                           SearchCase{"InstalledVoicesFromAnyFolder", false, true, "data", 0},
                                           SearchCase{"NoVoicesAnywhere", false, false, "", 1}),
                         [](const ::testing::TestParamInfo<SearchCase>& param) { return param.param.name; });

TEST(CheckVoicesReport, AFolderThatDoesNotExistIsAnError) {
  TempFolder home;
  RunResult run = RunProgram({{"--check-voices", home / "nowhere"}, home.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "hourherald: " + (home / "nowhere") + ": does not exist\n");
}

}  // namespace
}  // namespace cli_test
