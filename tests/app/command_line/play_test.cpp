// --play plays one WAV file as the alarm would, or prints the player's own message for it and fails.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/app/command_line/cli_support.h"
#include "tests/support/riff.h"

namespace cli_test {
namespace {

constexpr const char* kTime = "2024-03-05 07:09:20";

bool HaveServer() {
  const char* server = std::getenv("PULSE_SERVER");
  return server && *server;
}

struct BadFile {
  const char* name;
  std::function<std::string()> contents;  // null: the file does not exist
  // The message as the player composes it: the text before and after the path.
  const char* before;
  const char* after;
  bool needsServer;  // the failure comes after the device was asked about the format
};

void PrintTo(const BadFile& c, std::ostream* out) { *out << c.name; }

std::string Samples(size_t bytes) { return std::string(bytes, '\x11'); }

const BadFile kBadFiles[] = {
    {"Missing", nullptr, "Failed to open file\n", "", false},
    {"NotRiff", [] { return std::string("Just a text file, no sound in it.\n"); }, "", "\nis not a WAVE file", false},
    {"RiffOfAnotherForm", [] { return "RIFF" + std::string("\x10\0\0\0", 4) + "AVI " + Chunk("data", Samples(4)); }, "",
     "\nis not a WAVE file", false},
    {"NoFormatChunk", [] { return RiffWave(Chunk("data", Samples(400))); }, "", "\nis corrupted", false},
    {"ShortFormatChunk",
     [] { return RiffWave(Chunk("fmt ", PcmFormat(2, 44100, 16).substr(0, 14)) + Chunk("data", Samples(400))); }, "",
     "\nis corrupted", false},
    {"NotPcm", [] { return RiffWave(Chunk("fmt ", PcmFormat(2, 44100, 32, 3)) + Chunk("data", Samples(400))); }, "",
     "\nis not a PCM file", false},
    {"ExtensibleFloat",
     [] {
       return RiffWave(Chunk("fmt ", riff::ExtensibleFormat(2, 44100, 32, riff::kFloatSubFormat)) +
                       Chunk("data", Samples(400)));
     },
     "", "\nis not a PCM file", false},
    {"UnplayableFormat", [] { return RiffWave(Chunk("fmt ", PcmFormat(2, 44100, 12)) + Chunk("data", Samples(400))); },
     "Your waveform device can't play this format.\n", "", true},
    {"NoDataChunk", [] { return RiffWave(Chunk("fmt ", PcmFormat(2, 44100, 16)) + Chunk("LIST", "INFOISFT")); }, "",
     "\nhas no data chunk", true},
    {"EmptyDataChunk", [] { return RiffWave(Chunk("fmt ", PcmFormat(2, 44100, 16)) + Chunk("data", "")); }, "",
     "\\'s\ndata chunk has no data", true},
    {"TruncatedData",
     [] {
       // The data chunk claims more samples than the file holds.
       std::string file = RiffWave(Chunk("fmt ", PcmFormat(2, 44100, 16)) + Chunk("data", Samples(4000)));
       return file.substr(0, file.size() - 3000);
     },
     "Failed to read data chunk for\n", "", true},
    {"PlaceholderDataSize",
     [] {
       // What a streaming recorder leaves when it is stopped before it can finalise.
       const std::string unknown("\xFF\xFF\xFF\xFF", 4);
       return "RIFF" + unknown + "WAVE" + Chunk("fmt ", PcmFormat(2, 44100, 16)) + "data" + unknown + Samples(4000);
     },
     "Failed to read data chunk for\n", "", true},
};

class PlayBadFile : public ::testing::TestWithParam<std::tuple<BadFile, int>> {};

TEST_P(PlayBadFile, PrintsThePlayersMessageWhateverNoMessageOnErrorSays) {
  const auto& [c, noMessageOnError] = GetParam();
  if (c.needsServer && !HaveServer()) GTEST_SKIP() << "PULSE_SERVER is not set";
  TempFolder home, files;
  WriteSettings(home.Path(), "[Miscellaneous]\nNoMessageOnError=" + std::to_string(noMessageOnError) + "\n");
  std::string path = files / "sound.wav";
  if (c.contents) WriteFile(path, c.contents());

  RunResult run = RunProgram({{"--play", path}, files.Path(), home.Path(), kTime});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(c.before) + path + c.after + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, PlayBadFile,
                         ::testing::Combine(::testing::ValuesIn(kBadFiles), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<BadFile, int>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_NoMessageOnError" +
                                  std::to_string(std::get<1>(param.param));
                         });

TEST(PlayNames, ARelativeNameIsTakenFromTheCurrentDirectory) {
  TempFolder home, files;
  WriteFile(files / "here.wav", "not a sound");
  RunResult run = RunProgram({{"--play", "here.wav"}, files.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "here.wav\nis not a WAVE file\n");
}

TEST(PlayNames, ANameTooLongForTheMessageLosesItsStart) {
  TempFolder home, files;
  std::string path = files / (std::string(240, 'a') + ".wav");
  RunResult run = RunProgram({{"--play", path}, files.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 1);
  // 221 characters: the whole message, "..." and the end of the path.
  std::string expected = "Failed to open file\n..." + path.substr(path.size() - 198);
  EXPECT_EQ(expected.size(), 221u);
  EXPECT_EQ(run.err, expected + "\n");
}

TEST(PlayNames, TheOptionJoinedToItsFileWorksTheSame) {
  TempFolder home, files;
  RunResult run = RunProgram({{"--play=" + (files / "gone.wav")}, files.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to open file\n" + (files / "gone.wav") + "\n");
}

// A chunk search that read 8 bytes per system call took minutes over such a file.
TEST(PlayNames, ATwoGigabyteFileOfZerosIsRefusedAsNoWaveFile) {
  TempFolder home, files;
  const std::string path = files / "zeros.wav";
  WriteFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), 2'000'000'000), 0);  // a sparse file: zeros, no disk space
  RunResult run = RunProgram({{"--play", path}, files.Path(), home.Path(), kTime});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, path + "\nis not a WAVE file\n");
}

// Without a server the device's open fails, not the format's query: message 11, then
// a line that says which server was tried.
TEST(PlayWithoutServer, ReportsTheDeviceOpenAndTheServerTried) {
  TempFolder home, files;
  WriteFile(files / "alarm.wav", WaveFile(Tone(523.0, 0.2)));
  const std::string server = "unix:" + home.Path() + "/no-server/native";
  RunRequest request{{"--play", files / "alarm.wav"}, files.Path(), home.Path(), kTime};
  request.environment = {{"PULSE_SERVER", server}};
  RunResult run = RunProgram(request);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to open waveform output device\nfor " + (files / "alarm.wav") +
                         "\nhourherald: no sound server was reached; tried " + server + " (from PULSE_SERVER)\n");
}

// Runs --play on `path` while the test server's output is recorded into `samples`.
// Whatever is still heard after the program's end belongs to it: the recording goes
// on until the silence after it.
RunResult PlayRecorded(const std::string& path, const TempFolder& files, const TempFolder& home,
                       std::vector<int16_t>* samples) {
  MonitorRecording recording;
  const std::string problem = recording.Start();
  EXPECT_EQ(problem, "");
  RunResult run = RunProgram({{"--play", path}, files.Path(), home.Path(), kTime});
  recording.AwaitQuiet(300);
  recording.Stop();
  *samples = recording.Samples();
  return run;
}

TEST(PlaySound, IsPlayedWholeAndAwaited) {
  if (!HaveServer()) GTEST_SKIP() << "PULSE_SERVER is not set";
  TempFolder home, files;
  // Long enough that a program which did not wait for the end would cut it short, and
  // longer than the pieces streamed at once: the refilled pieces are heard too, with
  // no gap between them.
  std::vector<int16_t> tone = Tone(523.0, 7.0);
  WriteFile(files / "alarm.wav", WaveFile(tone));

  std::vector<int16_t> samples;
  RunResult run = PlayRecorded(files / "alarm.wav", files, home, &samples);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GE(run.elapsedMs, 7000);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  Match match = FindSound(samples, 0, tone);
  ASSERT_TRUE(match.exact) << "the sound differs from frame " << match.mismatchAt << " of " << tone.size() / 2;
  EXPECT_EQ(FirstSound(samples, match.end), samples.size() / kChannels) << "something else was heard";
}

// A 24-bit file in the WAVE_FORMAT_EXTENSIBLE layout, as sox and many recorders write
// it, is PCM and plays: the tone's 16 bits in the top of each 24-bit sample come out
// of the server unchanged.
TEST(PlaySound, ATwentyFourBitExtensibleFileIsPlayed) {
  if (!HaveServer()) GTEST_SKIP() << "PULSE_SERVER is not set";
  TempFolder home, files;
  std::vector<int16_t> tone = Tone(659.0, 1.0);
  std::string data;
  for (int16_t sample : tone) data += std::string(1, '\0') + riff::Le16(static_cast<uint16_t>(sample));
  WriteFile(
      files / "deep.wav",
      RiffWave(Chunk("fmt ", riff::ExtensibleFormat(kChannels, kRate, 24, riff::kPcmSubFormat)) + Chunk("data", data)));

  std::vector<int16_t> samples;
  RunResult run = PlayRecorded(files / "deep.wav", files, home, &samples);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Match match = FindSound(samples, 0, tone);
  EXPECT_TRUE(match.exact) << "the sound differs from frame " << match.mismatchAt << " of " << tone.size() / 2;
}

}  // namespace
}  // namespace cli_test
