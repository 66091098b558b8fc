// Where the program finds its voices when started anywhere, what it says when it finds none, and the language of a first start.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/command_line/cli_support.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTime = "2024-03-05 07:09:20";
const std::string kEnglishNow = "en_itis.wav\nen_7.wav\nen_o.wav\nen_9.end.wav\n";

// A complete voice set of empty files in `folder`, less the files named in `removed`.
void MakeVoiceSet(const std::string& folder, const std::vector<std::string>& removed = {}) {
  fs::create_directories(folder);
  std::vector<std::string> names = GeneratedVoiceNames();
  ASSERT_GT(names.size(), 100u) << "the generated voice folder is missing or incomplete";
  for (const std::string& gone : removed) names.erase(std::remove(names.begin(), names.end(), gone), names.end());
  MakeEmptyFiles(folder, names);
}

// Where the voices lie, and where the program is started.
struct FoundCase {
  const char* name;
  const char* voices;                  // below the test's root; "PREFIX" stands for the copied program's prefix
  const char* workingDir;              // below the root, or "/" for the file system's root
  std::vector<std::string> arguments;  // before --speak --dry-run; a leading "ROOT" stands for the root
};
void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.name; }

class VoicesFound : public ::testing::TestWithParam<FoundCase> {};

// The program copied into PREFIX/bin and the one it becomes for the options into
// PREFIX/libexec/hourherald, so that its own location leads to
// PREFIX/share/hourherald/voices as an installed program's does.
std::string CopyProgram(const std::string& prefix) {
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/libexec/hourherald");
  const std::string copy = prefix + "/bin/hourherald";
  fs::copy_file(ProgramPath(), copy, fs::copy_options::overwrite_existing);
  const fs::path options = fs::path(ProgramPath()).parent_path() / "../libexec/hourherald/hourherald-cli";
  fs::copy_file(options, prefix + "/libexec/hourherald/hourherald-cli", fs::copy_options::overwrite_existing);
  return copy;
}

TEST_P(VoicesFound, FromWhereverTheProgramStarts) {
  const FoundCase& c = GetParam();
  TempFolder root;
  const std::string home = root / "home";
  fs::create_directories(home);
  WriteSettings(home, "[General]\nLanguage=1\n");
  std::string program;
  std::string voices = c.voices;
  if (voices.rfind("PREFIX", 0) == 0) {
    program = CopyProgram(root / "prefix");
    voices = root / "prefix" + voices.substr(6);
  } else {
    voices = root / voices;
  }
  MakeVoiceSet(voices);
  // The first system folder lacks a word of every language: the search goes on.
  MakeVoiceSet(root / "usr-local-share/hourherald/voices",
               {"en_itis.wav", "ge_und.wav", "fr_et.wav", "sw_och.wav", "jp_fun.wav"});
  const std::string working = std::string(c.workingDir) == "/" ? "/" : root / c.workingDir;
  fs::create_directories(working);

  std::vector<std::string> arguments;
  for (const std::string& a : c.arguments) arguments.push_back(a.rfind("ROOT", 0) == 0 ? root.Path() + a.substr(4) : a);
  arguments.push_back("--speak");
  arguments.push_back("--dry-run");
  RunRequest request{arguments, working, home, kTime};
  request.environment = {{"XDG_DATA_HOME", home + "/data"},
                         {"XDG_DATA_DIRS", root / "usr-local-share" + ":" + root / "usr-share"}};
  request.program = program;
  RunResult run = RunProgram(request);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kEnglishNow);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, VoicesFound,
    ::testing::Values(FoundCase{"TheCurrentDirectory", "work", "work", {}},
                      FoundCase{"TheUsersDataFolderFromTheRoot", "home/data/hourherald/voices", "/", {}},
                      FoundCase{"TheUsersDataFolderFromHome", "home/data/hourherald/voices", "home", {}},
                      FoundCase{"TheSecondSystemDataFolder", "usr-share/hourherald/voices", "home", {}},
                      FoundCase{"TheInstalledVoices", "PREFIX/share/hourherald/voices", "/", {}},
                      FoundCase{"AFolderGiven", "mine", "/", {"--voices", "ROOT/mine"}},
                      FoundCase{"ARelativeFolderGiven", "work/mine", "work", {"--voices=mine"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(VoicesNotFound, EachFolderTriedIsNamedWithItsReason) {
  TempFolder root;
  const std::string home = root / "home";
  fs::create_directories(home);
  // The current directory, removed after the program's start: it cannot be read.
  const std::string gone = root / "gone";
  fs::create_directories(gone);
  // The user's data folder is a file.
  fs::create_directories(home + "/data/hourherald");
  WriteFile(home + "/data/hourherald/voices", "");
  // One system folder too long for the program's paths, one missing a word.
  std::string deep = root / "deep";
  while (deep.size() < 220) deep += "/d";
  MakeVoiceSet(deep + "/hourherald/voices");
  MakeVoiceSet(root / "share/hourherald/voices",
               {"en_itis.wav", "jp_fun.wav", "ge_und.wav", "fr_et.wav", "sw_och.wav"});
  const std::string program = CopyProgram(root / "prefix");
  fs::create_directories(root / "prefix/share/hourherald/voices");
  ASSERT_EQ(chmod((root / "prefix/share/hourherald/voices").c_str(), 0), 0);

  // The shell removes the folder it then starts the program in.
  RunRequest request{{"-c", "rmdir \"$PWD\" && exec \"$0\" --speak --dry-run", program}, gone, home, kTime};
  request.program = "/bin/sh";
  request.environment = {{"XDG_DATA_HOME", home + "/data"}, {"XDG_DATA_DIRS", deep + ":" + root / "share"}};
  RunResult run = RunProgram(request);
  chmod((root / "prefix/share/hourherald/voices").c_str(), 0700);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::string shownDeep = (deep + "/hourherald/voices").substr(0, 100) + "...";
  // Root may search any folder: then the last folder lacks every file instead.
  const std::string lastReason =
      geteuid() == 0 ? "no language is complete, 114 of the 114 voice files are missing" : "cannot be read";
  EXPECT_EQ(run.err,
            "No language available!\n\nVoice folders tried:\n"
            "the current directory: cannot be read\n" +
                home + "/data/hourherald/voices: is not a folder\n" + shownDeep + ": its name is too long\n" +
                root / "share/hourherald/voices" + ": no language is complete, 5 of the 114 voice files are missing\n" +
                root / "prefix/share/hourherald/voices: " + lastReason + "\n");
}

TEST(CheckVoicesFolder, NamesWhatIsWrongWithTheFolder) {
  TempFolder root;
  WriteFile(root / "file", "");
  std::string deep = root.Path();
  while (deep.size() < 215) deep += "/d";
  fs::create_directories(deep);
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--check-voices", root / "nowhere"}, root / "nowhere" + ": does not exist"},
      {{"--check-voices", root / "file"}, root / "file" + ": is not a folder"},
      {{"--check-voices", deep}, deep + ": its name is too long"},
      {{"--voices", root / "nowhere", "--check-voices"}, root / "nowhere" + ": does not exist"},
  };
  for (const auto& c : cases) {
    RunResult run = RunProgram({c.arguments, root.Path(), root.Path(), kTime});
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "hourherald: " + c.error + "\n");
  }
  // The current directory, once it is removed.
  const std::string gone = root / "gone";
  fs::create_directories(gone);
  RunRequest request{{"-c", "rmdir \"$PWD\" && exec \"$0\" --check-voices", ProgramPath()}, gone, root.Path(), kTime};
  request.program = "/bin/sh";
  RunResult run = RunProgram(request);
  EXPECT_EQ(run.status, 1);  // no other folder holds voices either
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Voice folders tried:\nthe current directory: cannot be read\n"), std::string::npos)
      << run.out;
}

// A first start, with no settings file, speaks the language of the user's locale when
// its voices are complete, and otherwise German, as without a locale.
struct LocaleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> locale;
  std::vector<std::string> removed;  // voice files missing
  const char* settings;              // empty: no settings file
  const char* code;                  // of the language spoken
};
void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

class FirstStart : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(FirstStart, SpeaksTheLocalesLanguage) {
  const LocaleCase& c = GetParam();
  TempFolder root;
  MakeVoiceSet(root / "voices", c.removed);
  if (*c.settings) WriteSettings(root / "home", c.settings);
  RunRequest request{{"--speak", "--dry-run"}, root / "voices", root / "home", kTime};
  request.environment = c.locale;
  RunResult run = RunProgram(request);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.out.empty());
  std::istringstream words(run.out);
  for (std::string word; std::getline(words, word);) EXPECT_EQ(word.substr(0, 3), std::string(c.code) + "_") << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FirstStart,
    ::testing::Values(
        LocaleCase{"French", {{"LANG", "fr_FR.UTF-8"}}, {}, "", "fr"},
        LocaleCase{"SwedishWithoutTerritory", {{"LANG", "sv"}}, {}, "", "sw"},
        LocaleCase{"JapaneseFromLcMessages", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, {}, "", "jp"},
        LocaleCase{
            "LcAllWins", {{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "ja_JP"}, {"LC_ALL", "en_GB.UTF-8"}}, {}, "", "en"},
        LocaleCase{"AnEmptyLcAllCountsAsUnset", {{"LANG", "sv_SE.UTF-8"}, {"LC_ALL", ""}}, {}, "", "sw"},
        LocaleCase{"ALanguageNotSpokenGivesGerman", {{"LANG", "pt_BR.UTF-8"}}, {}, "", "ge"},
        LocaleCase{"TheCLocaleGivesGerman", {{"LANG", "C.UTF-8"}}, {}, "", "ge"},
        LocaleCase{"AnIncompleteLocaleLanguageGivesGerman", {{"LANG", "fr_FR.UTF-8"}}, {"fr_et.wav"}, "", "ge"},
        LocaleCase{"WithGermanIncompleteTooTheLastCompleteLanguage",
                   {{"LANG", "fr_FR.UTF-8"}},
                   {"fr_et.wav", "ge_und.wav", "jp_fun.wav"},
                   "",
                   "sw"},
        LocaleCase{"TheSettingsFileWins", {{"LANG", "fr_FR.UTF-8"}}, {}, "[General]\nInterval=5\n", "ge"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace cli_test
