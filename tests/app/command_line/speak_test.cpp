// --speak is heard on the test sound server: the words of the time, whole and in order, then the program ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/command_line/cli_support.h"

namespace cli_test {
namespace {

bool HaveServer() {
  const char* server = std::getenv("PULSE_SERVER");
  return server && *server;
}

// A voice folder with every file of the generated set, each a short tone of its
// own pitch, so that a recording tells which file was played.
class ToneVoices {
 public:
  ToneVoices() {
    double hz = 220.0;
    for (const std::string& name : GeneratedVoiceNames()) {
      tones_[name] = Tone(hz, 0.15);
      WriteFile(folder_ / name, WaveFile(tones_[name]));
      hz += 23.0;
    }
  }
  const std::string& Path() const { return folder_.Path(); }
  size_t Count() const { return tones_.size(); }
  const std::vector<int16_t>& ToneOf(const std::string& name) { return tones_.at(name); }
  void Replace(const std::string& name, const std::string& bytes) { WriteFile(folder_ / name, bytes); }

 private:
  TempFolder folder_;
  std::map<std::string, std::vector<int16_t>> tones_;
};

struct SpeakRun {
  RunResult run;
  std::vector<int16_t> samples;
};

SpeakRun SpeakWhileRecording(const ToneVoices& voices, const std::string& configHome, const std::string& time,
                             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  SpeakRun result;
  MonitorRecording recording;
  std::string problem = recording.Start();
  if (!problem.empty()) {
    ADD_FAILURE() << problem;
    return result;
  }
  result.run = RunProgram({{"--speak"}, voices.Path(), configHome, time, environment});
  // The last word's end, played after the program's end, and a moment of silence in
  // which anything else would have come.
  recording.AwaitQuiet(300);
  recording.Stop();
  result.samples = recording.Samples();
  return result;
}

// What the recording holds where a word stopped matching, to tell a frame that is
// missing from one that was changed.
std::string WhatWasRecorded(const std::vector<int16_t>& samples, const Match& match, const std::vector<int16_t>& tone) {
  size_t frames = samples.size() / kChannels;
  size_t k = match.mismatchAt;
  std::string expected = k < tone.size() / kChannels ? "(" + std::to_string(tone[kChannels * k]) + ", " +
                                                           std::to_string(tone[kChannels * k + 1]) + ")"
                                                     : "nothing";
  if (match.recordedAt >= frames)
    return "the recording, " + std::to_string(frames) + " frames, ends in silence where the word has " + expected;
  size_t at = match.recordedAt;
  return "the recording has (" + std::to_string(samples[kChannels * at]) + ", " +
         std::to_string(samples[kChannels * at + 1]) + ") at its frame " + std::to_string(at) + " where the word has " +
         expected;
}

// Checks that exactly `words` were heard, each whole, in this order, and nothing else.
void ExpectHeard(ToneVoices& voices, const std::vector<int16_t>& samples, const std::vector<std::string>& words) {
  size_t from = 0;
  for (const std::string& word : words) {
    const std::vector<int16_t>& tone = voices.ToneOf(word);
    Match match = FindSound(samples, from, tone);
    ASSERT_TRUE(match.exact) << word << " was not heard whole after frame " << from << " (it differs from its frame "
                             << match.mismatchAt << "): " << WhatWasRecorded(samples, match, tone);
    from = match.end;
  }
  EXPECT_EQ(FirstSound(samples, from), samples.size() / kChannels) << "something was heard after " << words.back();
}

class Speak : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveServer()) GTEST_SKIP() << "PULSE_SERVER is not set";
    ASSERT_GT(voices_.Count(), 100u) << "the generated voice folder is missing or incomplete";
  }
  ToneVoices voices_;
  TempFolder home_;
};

TEST_F(Speak, SaysTheTimeOnceAndEnds) {
  WriteSettings(home_.Path(), "[General]\nLanguage=1\n");
  SpeakRun speak = SpeakWhileRecording(voices_, home_.Path(), "2024-03-05 07:09:20");
  EXPECT_FALSE(speak.run.timedOut);
  EXPECT_EQ(speak.run.status, 0) << speak.run.err;
  EXPECT_EQ(speak.run.out, "");
  EXPECT_EQ(speak.run.err, "");
  ExpectHeard(voices_, speak.samples, {"en_itis.wav", "en_7.wav", "en_o.wav", "en_9.end.wav"});
}

// --speak shows no window and needs neither a window system nor fonts: told to use an
// X display that does not exist and a font configuration that cannot be read, where a
// toolkit application would fail or complain, it speaks and says nothing.
TEST_F(Speak, NeedsNoWindowSystemAndNoFonts) {
  WriteSettings(home_.Path(), "[General]\nLanguage=1\n");
  SpeakRun speak = SpeakWhileRecording(voices_, home_.Path(), "2024-03-05 07:09:20",
                                       {{"DISPLAY", ":4242"},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"QT_QPA_PLATFORM", "xcb"},
                                        {"FONTCONFIG_FILE", home_.Path() + "/no-such-fonts.conf"}});
  EXPECT_FALSE(speak.run.timedOut);
  EXPECT_EQ(speak.run.status, 0) << speak.run.err;
  EXPECT_EQ(speak.run.err, "");
  ExpectHeard(voices_, speak.samples, {"en_itis.wav", "en_7.wav", "en_o.wav", "en_9.end.wav"});
}

TEST_F(Speak, FollowsTheSettingsFile) {
  WriteSettings(home_.Path(), "[General]\nLanguage=2\n[Miscellaneous]\nNoItIs=1\n");
  SpeakRun speak = SpeakWhileRecording(voices_, home_.Path(), "2024-03-05 21:31:20");
  EXPECT_EQ(speak.run.status, 0) << speak.run.err;
  ExpectHeard(voices_, speak.samples,
              {"fr_20.wav", "fr_et.wav", "fr_1b.wav", "fr_heure.wav", "fr_30.wav", "fr_et.wav", "fr_1.end.wav"});
}

TEST_F(Speak, ABrokenWordIsReportedWhenAskedAndTheOthersAreSpoken) {
  WriteSettings(home_.Path(), "[General]\nLanguage=1\n[Miscellaneous]\nNoMessageOnError=0\n");
  voices_.Replace("en_o.wav", "this is no sound");
  SpeakRun speak = SpeakWhileRecording(voices_, home_.Path(), "2024-03-05 07:09:20");
  EXPECT_EQ(speak.run.status, 1);
  EXPECT_EQ(speak.run.err, voices_.Path() + "/en_o.wav\nis not a WAVE file\n");
  ExpectHeard(voices_, speak.samples, {"en_itis.wav", "en_7.wav", "en_9.end.wav"});
}

TEST_F(Speak, ABrokenWordIsSilentByDefaultButTheRunFails) {
  WriteSettings(home_.Path(), "[General]\nLanguage=1\n");
  voices_.Replace("en_itis.wav", "this is no sound");
  SpeakRun speak = SpeakWhileRecording(voices_, home_.Path(), "2024-03-05 07:09:20");
  EXPECT_EQ(speak.run.status, 1);
  EXPECT_EQ(speak.run.err, "");
  ExpectHeard(voices_, speak.samples, {"en_7.wav", "en_o.wav", "en_9.end.wav"});
}

struct NoServerCase {
  const char* name;
  int noMessageOnError;
  bool wordMessages;  // each word's message 11 is shown
};

void PrintTo(const NoServerCase& c, std::ostream* out) { *out << c.name; }

class SpeakWithoutServer : public ::testing::TestWithParam<NoServerCase> {};

// No server at the address: every word's device open fails, and the run ends with one
// line that names the server, whatever NoMessageOnError says about the words.
TEST_P(SpeakWithoutServer, FailsWithALineNamingTheServerTried) {
  const NoServerCase& c = GetParam();
  ToneVoices voices;
  TempFolder home;
  WriteSettings(home.Path(), "[General]\nLanguage=1\n[Miscellaneous]\nNoMessageOnError=" +
                                 std::to_string(c.noMessageOnError) + "\n");
  const std::string server = "unix:" + home.Path() + "/no-server/native";
  RunRequest request{{"--speak"}, voices.Path(), home.Path(), "2024-03-05 07:09:20"};
  request.environment = {{"PULSE_SERVER", server}};
  RunResult run = RunProgram(request);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  std::string expected;
  if (c.wordMessages)
    for (const char* word : {"en_itis.wav", "en_7.wav", "en_o.wav", "en_9.end.wav"})
      expected += "Failed to open waveform output device\nfor " + voices.Path() + "/" + word + "\n";
  expected += "hourherald: no sound server was reached; tried " + server + " (from PULSE_SERVER)\n";
  EXPECT_EQ(run.err, expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, SpeakWithoutServer,
                         ::testing::Values(NoServerCase{"silent_words", 1, false},
                                           NoServerCase{"word_messages", 0, true}),
                         [](const ::testing::TestParamInfo<NoServerCase>& row) { return std::string(row.param.name); });

TEST(SpeakWithoutVoices, SaysNoLanguageIsAvailableOnStandardErrorAndFails) {
  TempFolder home, voices;
  RunResult run = RunProgram({{"--speak"}, voices.Path(), home.Path(), "2024-03-05 07:09:20"});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "No language available!\n\nVoice folders tried:\n" + voices.Path() +
                         ": no language is complete, 114 of the 114 voice files are missing\n" + home.Path() +
                         "/data/hourherald/voices: does not exist\n" + home.Path() +
                         "/system/hourherald/voices: does not exist\n" + InstalledVoiceFolder() + ": does not exist\n");
}

}  // namespace
}  // namespace cli_test
