// Which languages have all their voice files, and where the current language goes.
#include "speech/languages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text_encoding.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;

constexpr unsigned kAll = 0x1F;
unsigned Bit(int language) { return 1u << language; }

class Languages : public ProgramTest {
 protected:
  void Use(const std::string& folder) { CopyText(g_State.VoiceFolder, kTextSize, (folder + "/").c_str()); }
  std::vector<int> Flags() const {
    return std::vector<int>(g_State.LanguageAvailable, g_State.LanguageAvailable + kLanguageCount);
  }
};

struct ScanCase {
  const char* name;
  unsigned complete;  // languages whose files are all there
  int language;       // Language before the scan
  int result;
  int languageAfter;
};

const ScanCase kScans[] = {
    {"all present", kAll, kFrench, 1, kFrench},
    {"German lost, Swedish and Japanese complete", Bit(kSwedish) | Bit(kJapanese), kGerman, 1, kJapanese},
    {"Japanese lost, English and French complete", Bit(kEnglish) | Bit(kFrench), kJapanese, 1, kFrench},
    {"only the current language complete", Bit(kSwedish), kSwedish, 1, kSwedish},
    {"none complete", 0, kEnglish, 0, kEnglish},
    {"only Japanese, with its 14 files", Bit(kJapanese), kGerman, 1, kJapanese},
};

TEST_F(Languages, ScanTable) {
  for (const ScanCase& c : kScans) {
    ResetProgramState();
    std::filesystem::remove_all(voiceDir);
    std::filesystem::create_directories(voiceDir);
    MakeVoices(kAll);
    // Each incomplete language loses one file.
    const char* missing[] = {"ge_und.wav", "en_oclck.wav", "fr_sheur.wav", "sw_och.wav", "jp_desu.wav"};
    for (int l = 0; l < 5; ++l)
      if (!(c.complete & Bit(l))) RemoveVoice(missing[l]);
    Use(voiceDir);
    g_State.settings.Language = static_cast<int16_t>(c.language);
    EXPECT_EQ(ScanLanguages(), c.result) << c.name;
    EXPECT_EQ(g_State.settings.Language, c.languageAfter) << c.name;
    for (int l = 0; l < 5; ++l) EXPECT_EQ(g_State.LanguageAvailable[l], (c.complete & Bit(l)) ? 1 : 0) << c.name;
  }
}

TEST_F(Languages, AFileRestoredLaterStaysUnavailableUntilRestart) {
  MakeVoices(kAll);
  RemoveVoice("en_am.wav");
  Use(voiceDir);
  g_State.settings.Language = kEnglish;
  EXPECT_EQ(ScanLanguages(), 1);
  EXPECT_EQ(g_State.LanguageAvailable[kEnglish], 0);
  MakeVoices(Bit(kEnglish));
  EXPECT_EQ(ScanLanguages(), 1);
  EXPECT_EQ(g_State.LanguageAvailable[kEnglish], 0);
  ResetProgramState();  // a new start tests afresh
  Use(voiceDir);
  EXPECT_EQ(ScanLanguages(), 1);
  EXPECT_EQ(g_State.LanguageAvailable[kEnglish], 1);
}

TEST_F(Languages, EntriesThatAreNotNormalFilesCountAsMissing) {
  MakeVoices(Bit(kGerman) | Bit(kEnglish) | Bit(kFrench) | Bit(kSwedish));
  Use(voiceDir);
  // A directory, a FIFO and a dot-file stand where voice files should be.
  RemoveVoice("ge_uhr.wav");
  std::filesystem::create_directory(voiceDir + "/ge_uhr.wav");
  RemoveVoice("en_pm.wav");
  ASSERT_EQ(mkfifo((voiceDir + "/en_pm.wav").c_str(), 0600), 0);
  // A read-only file counts as present.
  ASSERT_EQ(chmod((voiceDir + "/fr_et.wav").c_str(), 0444), 0);
  // Swedish complete, Japanese absent entirely.
  EXPECT_EQ(ScanLanguages(), 1);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST_F(Languages, SymlinkToAFileCountsAndDanglingLinkDoesNot) {
  MakeVoices(Bit(kJapanese));
  std::filesystem::rename(voiceDir + "/jp_ji.wav", root + "/ji.wav");
  std::filesystem::create_symlink(root + "/ji.wav", voiceDir + "/jp_ji.wav");
  Use(voiceDir);
  g_State.settings.Language = kJapanese;
  EXPECT_EQ(ScanLanguages(), 1);
  std::filesystem::remove(root + "/ji.wav");
  ResetProgramState();
  Use(voiceDir);
  EXPECT_EQ(ScanLanguages(), 0);
}

TEST_F(Languages, AFolderThatDoesNotExistMakesEverythingUnavailable) {
  MakeVoices(kAll);
  Use(root + "/no-such-folder");
  g_State.settings.Language = kSwedish;
  EXPECT_EQ(ScanLanguages(), 0);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(g_State.settings.Language, kSwedish);
}

TEST_F(Languages, AFolderTooLongForTheNameCountsAsUnavailable) {
  MakeVoices(kAll);
  std::string longFolder = voiceDir;
  while (longFolder.size() < 215) longFolder += "/.";
  Use(longFolder);  // names the voice folder, but leaves no room for a file name
  EXPECT_EQ(ScanLanguages(), 0);
}

TEST_F(Languages, FileExistsWithWildcardsInTheLastPart) {
  MakeVoices(Bit(kEnglish));
  std::string d = voiceDir + "/";
  EXPECT_EQ(FileExists((d + "en_itis.wav").c_str()), 1);
  EXPECT_EQ(FileExists((d + "en_i?is.wav").c_str()), 1);
  EXPECT_EQ(FileExists((d + "en_*.wav").c_str()), 1);
  EXPECT_EQ(FileExists((d + "ge_*.wav").c_str()), 0);
  EXPECT_EQ(FileExists((d + "en_itis.wa").c_str()), 0);
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists(voiceDir.c_str()), 0);
  testbench::WriteFile(d + ".hidden.wav", "x");
  EXPECT_EQ(FileExists((d + ".hidden.wav").c_str()), 0);
}

TEST_F(Languages, WholeProgramEndsWithStopBoxWhenNoLanguageIsComplete) {
  MakeVoices(kAll);
  RemoveVoice("ge_0.wav");
  RemoveVoice("en_0.wav");
  RemoveVoice("fr_0.wav");
  RemoveVoice("sw_0.wav");
  RemoveVoice("jp_0.wav");
  sim.StopAfterMs(60'000);
  EXPECT_EQ(Run(), 0);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Every folder of the search is named with the reason it failed.
  const std::string installed =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() + "/share/hourherald/voices";
  EXPECT_EQ(boxes[0].text, "No language available!\n\nVoice folders tried:\n" + voiceDir +
                               ": no language is complete, 5 of the 114 voice files are missing\n" + root +
                               "/data/hourherald/voices: does not exist\n" + root +
                               "/system/hourherald/voices: does not exist\n" + installed + ": does not exist");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_TRUE(Played().empty());
  EXPECT_LT(sim.NowMs(), 5'000) << "the program ends when the box is closed";
}

// A current directory too long for the program's paths is passed over, never taken
// as "/" or cut: the voices are found in the next folder of the search.
TEST_F(Languages, ACurrentDirectoryTooLongIsPassedOverForTheUsersVoices) {
  std::string deep = root + "/deep";
  while (deep.size() < 230) deep += "/d";
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  // The user's own voices, every language but German complete.
  const std::string mine = root + "/data/hourherald/voices";
  std::filesystem::create_directories(mine);
  voiceDir = mine;
  MakeVoices(kAll);
  RemoveVoice("ge_0.wav");
  sim.StopAfterMs(3'000);
  Run();
  EXPECT_STREQ(g_State.VoiceFolder, (mine + "/").c_str());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(g_State.LanguageAvailable[kGerman], 0);
  EXPECT_EQ(g_State.LanguageAvailable[kJapanese], 1);
}

// A folder name too long to show whole is cut between two characters, never inside one.
TEST_F(Languages, ALongFolderNameIsShownCutBetweenCharacters) {
  std::string deep = root + "/x";  // "x" puts every "\u00E4" of the name across the cut
  while (deep.size() < 230) deep += "/\u00E4\u00E4";
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  sim.StopAfterMs(3'000);
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0].text;
  const size_t line = text.find("Voice folders tried:\n") + 21;
  const std::string first = text.substr(line, text.find('\n', line) - line);
  EXPECT_EQ(first.substr(first.size() - 25), "...: its name is too long") << first;
  EXPECT_TRUE(IsUtf8(first.data(), first.size())) << first;
  EXPECT_LE(first.size(), 100u + 25u);
  EXPECT_EQ(deep.compare(0, first.size() - 25, first, 0, first.size() - 25), 0) << "the name's own beginning";
}

}  // namespace
