// The generated voice set in the program itself: every file plays, every language is available.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/inspection.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"
#include "tests/support/harness.h"
#include "tests/voices/run_program.h"

namespace {

// Every voice file name of the program's vocabulary, required and natural words,
// language by language.
std::vector<std::string> VocabularyFileNames() {
  std::vector<std::string> names;
  for (int language = 0; language < kLanguageCount; ++language) {
    for (int slot = 0; slot < kRequiredSlots; ++slot)
      if (RequiredWords[language][slot][0] != '\0')
        names.push_back(std::string(LanguageTable[language].code) + RequiredWords[language][slot] + ".wav");
    for (int slot = 0; slot < kNaturalSlots; ++slot)
      if (NaturalWords[language][slot][0] != '\0')
        names.push_back(std::string(LanguageTable[language].code) + NaturalWords[language][slot] + ".wav");
  }
  return names;
}

// Settings that keep the clock quiet by itself and show every playback failure.
const char* kQuietGermanShowingErrors =
    "[General]\nLanguage=0\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=0\n";

// The program started in a folder that holds the set make_voices generated.
class GeneratedSet : public testbench::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    voicetests::RunResult run =
        voicetests::RunProgram(HH_MAKE_VOICES, {HH_VOICE_WORDS, voiceDir}, root + "/make_voices.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // The generator put a new folder in the place of the one we stand in.
    ASSERT_EQ(chdir(voiceDir.c_str()), 0);
    WriteSettings(kQuietGermanShowingErrors);
  }
};

TEST_F(GeneratedSet, EveryLanguageIsAvailable) {
  int16_t result = -1;
  std::vector<int16_t> available;
  int16_t language = -1;
  sim.At(1'000, [&] {
    result = ScanLanguages();
    available.assign(g_State.LanguageAvailable, g_State.LanguageAvailable + kLanguageCount);
    language = g_State.settings.Language;
  });
  sim.StopAfterMs(2'000);
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(result, 1);
  EXPECT_EQ(available, (std::vector<int16_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(language, 0) << "German stays the language";
  EXPECT_TRUE(Boxes().empty()) << Boxes().front().text;
}

TEST_F(GeneratedSet, EveryFilePlaysWithoutAFault) {
  const std::vector<std::string> names = VocabularyFileNames();
  ASSERT_EQ(names.size(), 114u + 34u);
  // One file every 2 s of virtual time, as the alarm starts its sound: the device must
  // be idle, DeviceIdle is cleared, then PlayWave. Every word lasts less than 1.5 s.
  std::vector<int> playing(names.size(), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    sim.At(1'000 + 2'000 * static_cast<int64_t>(i), [&, i] {
      ASSERT_EQ(g_State.DeviceIdle, 1) << "the previous word is still playing before " << names[i];
      g_State.DeviceIdle = 0;
      PlayWave((std::string(g_State.VoiceFolder) + names[i]).c_str());
      playing[i] = g_State.hWaveOut != nullptr;
    });
  }
  sim.StopAfterMs(1'000 + 2'000 * static_cast<int64_t>(names.size()) + 1'000);
  EXPECT_EQ(Run(), 0);

  EXPECT_TRUE(Boxes().empty()) << "a file failed: " << Boxes().front().text;
  EXPECT_EQ(playing, std::vector<int>(names.size(), 1));
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto& play = plays[i];
    EXPECT_EQ(std::filesystem::path(play.file).filename().string(), names[i]);
    EXPECT_EQ(play.format.wf.wFormatTag, 1);
    EXPECT_EQ(play.format.wf.nChannels, 1);
    EXPECT_EQ(play.format.wBitsPerSample, 16);
    EXPECT_FALSE(play.stopped);
    // The device got exactly the file's samples: everything after its 44-byte header.
    std::ifstream in(voiceDir + "/" + names[i], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_TRUE(std::vector<char>(bytes.begin() + 44, bytes.end()) == play.samples);
    int64_t lengthMs = play.endMs - play.startMs;
    EXPECT_GE(lengthMs, 100);
    EXPECT_LE(lengthMs, 1'500);
  }
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_EQ(g_State.hWaveOut, nullptr);
}

}  // namespace
