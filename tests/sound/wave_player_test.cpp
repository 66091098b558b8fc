// The WAVE player's failures: every one of the twenty, provoked by a broken file or an armed fault point.
//
// Each case runs the whole program and calls PlayWave from inside its message loop, as
// the sequencer and the alarm do. It checks the composed message and its order with the
// path, that nothing is shown with NoMessageOnError, that everything is released before
// the box opens, that StepDue and DeviceIdle stay 0 while the box is open and are 1 when
// PlayWave returns, and that a good file still plays afterwards.
#include "sound/wave_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/inspection.h"
#include "platform/window_model.h"
#include "tests/support/harness.h"
#include "tests/support/riff.h"

namespace {

using testbench::ProgramTest;
using testbench::WriteFile;
using namespace riff;

// The texts of messages 1 to 20 and the side of the path, as the user must see them.
struct MessageText {
  const char* text;
  int nameFirst;
};
const MessageText kMessages[21] = {
    {"", 0},
    {"Failed to open file\n", 0},
    {"\nis not a WAVE file", 1},
    {"\nis corrupted", 1},
    {"Out of memory playing\n", 0},
    {"Failed to lock memory for format chunk\nof ", 0},
    {"Failed to read format chunk of\n", 0},
    {"\nis not a PCM file", 1},
    {"Your waveform device can't play this format.\n", 0},
    {"\nhas no data chunk", 1},
    {"\\'s\ndata chunk has no data", 1},
    {"Failed to open waveform output device\nfor ", 0},
    {"Out of memory while trying to play\n", 0},
    {"Failed to lock memory for data chunk\nfor ", 0},
    {"Failed to read data chunk for\n", 0},
    {"Not enough memory for header of\n", 0},
    {"Failed to lock memory for header of\n", 0},
    {"Not enough memory for instance data of\n", 0},
    {"Failed to lock memory for instance data of\n", 0},
    {"Unable to prepare wave header for\n", 0},
    {"Failed to write block to device for\n", 0},
};

std::string Composed(int id, const std::string& path) {
  const MessageText& m = kMessages[id];
  return m.nameFirst ? path + m.text : m.text + path;
}

// Writes the case's file into `dir` and returns the path to play.
using MakeFile = std::string (*)(const std::string& dir);

std::string Put(const std::string& dir, const char* name, const std::string& bytes) {
  std::string path = dir + "/" + name;
  WriteFile(path, bytes);
  return path;
}

std::string GoodFile(const std::string& dir) { return Put(dir, "word.wav", GoodWave(Samples(1600))); }

enum class Device { Default, RefusesAll, PlaysAnything };

struct FaultCase {
  const char* name;
  int messageId;
  MakeFile make;
  Fault point = Fault::Count;  // Fault::Count: no fault point, the file alone fails
  int nth = 0;
  Device device = Device::Default;
};

const FaultCase kCases[] = {
    // 1: the file cannot be opened.
    {"MissingFile", 1, [](const std::string& dir) { return dir + "/no_such_word.wav"; }},
    {"EmptyPath", 1, [](const std::string&) { return std::string(); }},
    {"FolderInsteadOfFile", 1,
     [](const std::string& dir) {
       std::filesystem::create_directories(dir + "/folder.wav");
       return dir + "/folder.wav";
     }},
    {"OpenRefused", 1, GoodFile, Fault::MmioOpen, 1},
    // 2: no RIFF form of type WAVE.
    {"PlainText", 2, [](const std::string& dir) { return Put(dir, "text.wav", "These are not samples at all.\n"); }},
    {"EmptyFile", 2, [](const std::string& dir) { return Put(dir, "empty.wav", ""); }},
    {"AviForm", 2,
     [](const std::string& dir) {
       return Put(dir, "clip.avi",
                  Form("RIFF", "AVI ",
                       Form("LIST", "hdrl", Chunk("avih", std::string(56, '\0'))) + Chunk("fmt ", PcmFormat()) +
                           Chunk("data", Samples(64))));
     }},
    {"FormSearchFails", 2, GoodFile, Fault::MmioDescend, 1},
    // 3: no usable "fmt " chunk. One shorter than a PCMWAVEFORMAT counts as corrupt, so
    // that nothing reads past its block.
    {"NoFormatChunk", 3,
     [](const std::string& dir) { return Put(dir, "nofmt.wav", Riff(Chunk("data", Samples(64)))); }},
    {"FormatChunkOf14Bytes", 3,
     [](const std::string& dir) {
       return Put(dir, "short.wav", Riff(Chunk("fmt ", PcmFormat().substr(0, 14)) + Chunk("data", Samples(64))));
     }},
    {"FormatChunkOf15BytesAtTheEnd", 3,
     [](const std::string& dir) {
       return Put(dir, "short15.wav", Riff(Chunk("data", Samples(64)) + Chunk("fmt ", PcmFormat().substr(0, 15))));
     }},
    {"EmptyFormatChunk", 3,
     [](const std::string& dir) { return Put(dir, "fmt0.wav", Riff(Chunk("fmt ", "") + Chunk("data", Samples(64)))); }},
    {"FormatSearchFails", 3, GoodFile, Fault::MmioDescend, 2},
    // 4: the format block cannot be had.
    {"FormatChunkOf64KiB", 4,
     [](const std::string& dir) {
       return Put(dir, "bigfmt.wav", Riff(ChunkClaiming("fmt ", 65536, PcmFormat() + Chunk("data", Samples(64)))));
     }},
    {"FormatBlockAllocation", 4, GoodFile, Fault::LocalAlloc, 1},
    // 5
    {"FormatBlockLock", 5, GoodFile, Fault::LocalLock, 1},
    // 6: the format chunk cannot be read whole.
    {"TruncatedFormatChunk", 6,
     [](const std::string& dir) {
       return Put(dir, "cutfmt.wav", Riff(ChunkClaiming("fmt ", 16, PcmFormat().substr(0, 10))));
     }},
    {"FormatReadFails", 6, GoodFile, Fault::MmioRead, 1},
    // 7: not PCM, even though the device would take it.
    {"AdpcmTag", 7,
     [](const std::string& dir) {
       return Put(dir, "adpcm.wav", Riff(Chunk("fmt ", PcmFormat(2, 1, 8000, 4)) + Chunk("data", Samples(64))));
     },
     Fault::Count, 0, Device::PlaysAnything},
    // WAVE_FORMAT_EXTENSIBLE is PCM only with the PCM sub-format and a whole record.
    {"ExtensibleFloat", 7,
     [](const std::string& dir) {
       return Put(dir, "float.wav",
                  Riff(Chunk("fmt ", ExtensibleFormat(1, 8000, 32, kFloatSubFormat)) + Chunk("data", Samples(64))));
     },
     Fault::Count, 0, Device::PlaysAnything},
    {"ExtensibleCutShort", 7,
     [](const std::string& dir) {
       return Put(dir, "cut.wav",
                  Riff(Chunk("fmt ", ExtensibleFormat(1, 8000, 16, kPcmSubFormat).substr(0, 24)) +
                       Chunk("data", Samples(64))));
     },
     Fault::Count, 0, Device::PlaysAnything},
    {"ExtensibleWithoutItsFields", 7,
     [](const std::string& dir) {
       return Put(dir, "nofields.wav",
                  Riff(Chunk("fmt ", ExtensibleFormat(1, 8000, 16, kPcmSubFormat, 0)) + Chunk("data", Samples(64))));
     },
     Fault::Count, 0, Device::PlaysAnything},
    // 8: the device cannot play the format.
    {"TwentyFourBitsOnASixteenBitDevice", 8,
     [](const std::string& dir) {
       return Put(dir, "deep.wav", Riff(Chunk("fmt ", PcmFormat(1, 1, 8000, 24)) + Chunk("data", Samples(96))));
     }},
    {"DeviceRefusesEveryFormat", 8, GoodFile, Fault::Count, 0, Device::RefusesAll},
    {"FormatQueryRefused", 8, GoodFile, Fault::WaveQuery, 1},
    // 9: no "data" chunk after the "fmt " chunk.
    {"DataBeforeFormat", 9,
     [](const std::string& dir) {
       return Put(dir, "backwards.wav", Riff(Chunk("data", Samples(64)) + Chunk("fmt ", PcmFormat())));
     }},
    {"NoDataChunk", 9,
     [](const std::string& dir) {
       return Put(dir, "nodata.wav", Riff(Chunk("fmt ", PcmFormat()) + Chunk("junk", Samples(9))));
     }},
    {"DataSearchFails", 9, GoodFile, Fault::MmioDescend, 3},
    // 10
    {"EmptyDataChunk", 10,
     [](const std::string& dir) {
       return Put(dir, "silent.wav", Riff(Chunk("fmt ", PcmFormat()) + Chunk("data", "")));
     }},
    // 11
    {"DeviceOpenRefused", 11, GoodFile, Fault::WaveOpen, 1},
    // 12 to 14: the data block.
    {"DataBlockAllocation", 12, GoodFile, Fault::GlobalAlloc, 1},
    {"DataBlockLock", 13, GoodFile, Fault::GlobalLock, 1},
    {"DataChunkLongerThanTheFile", 14,
     [](const std::string& dir) {
       return Put(dir, "cutdata.wav", Riff(Chunk("fmt ", PcmFormat()) + ChunkClaiming("data", 4000, Samples(1000))));
     }},
    // A streaming recorder's placeholder size, and one between 2 and 4 GB.
    {"DataChunkClaiming4GiB", 14,
     [](const std::string& dir) {
       return Put(dir, "stream.wav",
                  Riff(Chunk("fmt ", PcmFormat()) + ChunkClaiming("data", 0xFFFFFFFFu, Samples(1000))));
     }},
    {"DataChunkClaiming3GiB", 14,
     [](const std::string& dir) {
       return Put(dir, "big.wav", Riff(Chunk("fmt ", PcmFormat()) + ChunkClaiming("data", 0xC0000000u, Samples(1000))));
     }},
    {"DataReadFails", 14, GoodFile, Fault::MmioRead, 2},
    // 15 to 18: the header and record blocks.
    {"HeaderBlockAllocation", 15, GoodFile, Fault::GlobalAlloc, 2},
    {"HeaderBlockLock", 16, GoodFile, Fault::GlobalLock, 2},
    {"RecordBlockAllocation", 17, GoodFile, Fault::GlobalAlloc, 3},
    {"RecordBlockLock", 18, GoodFile, Fault::GlobalLock, 3},
    // 19, 20: the device takes no header.
    {"PrepareFails", 19, GoodFile, Fault::WavePrepare, 1},
    {"WriteFails", 20, GoodFile, Fault::WaveWrite, 1},
};

std::string SettingsWith(int noMessageOnError) {
  return "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=" +
         std::to_string(noMessageOnError) + "\n";
}

// What the program's state looked like at one moment.
struct Snapshot {
  bool taken = false;
  size_t openBoxes = 0;
  int stepDue = -1, deviceIdle = -1;
  int openFiles = -1, openStreams = -1, liveBlocks = -1;
  HWAVEOUT device = reinterpret_cast<HWAVEOUT>(1);
};

Snapshot Take(SimBackend& sim) {
  Snapshot s;
  s.taken = true;
  s.openBoxes = OpenMessageBoxes().size();
  s.stepDue = g_State.StepDue;
  s.deviceIdle = g_State.DeviceIdle;
  s.openFiles = OpenMmioFiles();
  s.openStreams = sim.Wave().OpenStreams();
  s.liveBlocks = LiveMemoryBlocks();
  s.device = g_State.hWaveOut;
  return s;
}

class WaveFailure : public ProgramTest, public ::testing::WithParamInterface<std::tuple<FaultCase, int>> {};

TEST_P(WaveFailure, IsReportedWithNothingLeftAndBothFlagsRaisedAfterTheBox) {
  const FaultCase& c = std::get<0>(GetParam());
  const int quiet = std::get<1>(GetParam());
  MakeVoices(1u << kEnglish, 100);
  WriteSettings(SettingsWith(quiet));
  StartAt(9, 0, 0);
  sim.messageBoxCloseMs = 500;
  const std::string path = c.make(root);
  const std::string good = root + "/good.wav";
  const std::string goodSamples = Samples(800, 7);
  WriteFile(good, GoodWave(goodSamples));

  int baseline = -1, injected = -1, deviceOpens = -1;
  int64_t returnedAt = -1;
  HWND owner = nullptr;
  Snapshot during, after;
  sim.At(1000, [&] {
    baseline = LiveMemoryBlocks();
    owner = g_State.hwndMain;
    DisarmAllFaults();
    if (c.point != Fault::Count) ArmFault(c.point, c.nth);
    if (c.device == Device::RefusesAll) sim.Wave().playable = [](const PCMWAVEFORMAT&) { return false; };
    if (c.device == Device::PlaysAnything) sim.Wave().playable = [](const PCMWAVEFORMAT&) { return true; };
    // Both callers' flags held back, as the sequencer and the alarm hold theirs.
    g_State.StepDue = 0;
    g_State.DeviceIdle = 0;
    PlayWave(path.c_str());
    returnedAt = sim.NowMs();
    after = Take(sim);
    injected = c.point == Fault::Count ? 0 : FaultsInjected(c.point);
    deviceOpens = FaultCalls(Fault::WaveOpen);
    DisarmAllFaults();
    sim.Wave().playable = nullptr;
  });
  // While the box is open (it closes at 1500), everything is released and the flags still 0.
  sim.At(1250, [&] { during = Take(sim); });
  sim.At(3000, [&] { PlayWave(good.c_str()); });
  sim.StopAfterMs(4000);
  EXPECT_EQ(Run(), 0);

  auto boxes = Boxes();
  if (quiet) {
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(returnedAt, 1000) << "with no box PlayWave returns at once";
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Composed(c.messageId, path));
    EXPECT_EQ(boxes[0].extra, "HourHerald");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0].window, owner);
    EXPECT_EQ(boxes[0].ms, 1000);
    EXPECT_EQ(returnedAt, 1500) << "PlayWave returns when the user has closed the box";
    ASSERT_TRUE(during.taken);
    EXPECT_EQ(during.openBoxes, 1u);
    EXPECT_EQ(during.stepDue, 0);
    EXPECT_EQ(during.deviceIdle, 0);
    EXPECT_EQ(during.openFiles, 0);
    EXPECT_EQ(during.openStreams, 0);
    EXPECT_EQ(during.liveBlocks, baseline);
    EXPECT_EQ(during.device, nullptr);
  }
  if (c.point != Fault::Count) {
    EXPECT_EQ(injected, 1) << FaultName(c.point) << " #" << c.nth;
  }
  // Failures up to the format's check come before any device is opened.
  EXPECT_EQ(deviceOpens, c.messageId >= 11 ? 1 : 0);

  ASSERT_TRUE(after.taken);
  EXPECT_EQ(after.openBoxes, 0u);
  EXPECT_EQ(after.stepDue, 1);
  EXPECT_EQ(after.deviceIdle, 1);
  EXPECT_EQ(after.openFiles, 0);
  EXPECT_EQ(after.openStreams, 0);
  EXPECT_EQ(after.liveBlocks, baseline);
  EXPECT_EQ(after.device, nullptr);

  // The failure left nothing in the way of the next sound.
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].file, good);
  EXPECT_EQ(plays[0].startMs, 3000);
  EXPECT_EQ(plays[0].endMs, 3050);
  EXPECT_EQ(std::string(plays[0].samples.begin(), plays[0].samples.end()), goodSamples);
  EXPECT_EQ(LiveMemoryBlocks(), baseline);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllTwenty, WaveFailure,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<WaveFailure::ParamType>& param) {
                           const FaultCase& c = std::get<0>(param.param);
                           return "M" + std::to_string(c.messageId) + "_" + c.name +
                                  (std::get<1>(param.param) ? "_Silent" : "_Shown");
                         });

class OversizedData : public ProgramTest {};

// A size the file cannot hold is refused before the data block is even asked for, so
// 0xFFFFFFFF neither allocates 4 GB nor plays 27 hours of silence.
TEST_F(OversizedData, FailsAsMessage14BeforeAnyDataBlockIsAllocated) {
  MakeVoices(1u << kEnglish, 100);
  WriteSettings(SettingsWith(0));
  StartAt(9, 0, 0);
  sim.messageBoxCloseMs = 500;
  const uint32_t kDeclared[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 1001u};
  std::vector<std::string> paths;
  std::vector<int> allocations(std::size(kDeclared), -1);
  for (size_t i = 0; i < std::size(kDeclared); ++i) {
    paths.push_back(Put(root, ("placeholder" + std::to_string(i) + ".wav").c_str(),
                        Riff(Chunk("fmt ", PcmFormat()) + ChunkClaiming("data", kDeclared[i], Samples(1000)))));
    sim.At(1000 + 2000 * static_cast<int64_t>(i), [&, i] {
      DisarmAllFaults();
      ArmFault(Fault::GlobalAlloc, 1, FaultMode::FromThenOn);
      PlayWave(paths[i].c_str());
      allocations[i] = FaultCalls(Fault::GlobalAlloc);
      DisarmAllFaults();
    });
  }
  sim.StopAfterMs(10'000);
  Run();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), std::size(kDeclared));
  for (size_t i = 0; i < std::size(kDeclared); ++i) {
    EXPECT_EQ(allocations[i], 0) << kDeclared[i];
    EXPECT_EQ(boxes[i].text, Composed(14, paths[i])) << kDeclared[i];
  }
  EXPECT_TRUE(sim.Wave().Playbacks().empty());
  EXPECT_EQ(g_State.hWaveOut, nullptr);
  EXPECT_EQ(g_State.DeviceIdle, 1);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
}

class WaveFaultWalk : public ProgramTest {};

TEST_F(WaveFaultWalk, CoversEveryMessageAndEveryFallibleCallOfAPlayback) {
  // Every message id has a case.
  std::map<int, int> casesPerMessage;
  for (const FaultCase& c : kCases) ++casesPerMessage[c.messageId];
  for (int id = 1; id <= 20; ++id) EXPECT_GT(casesPerMessage[id], 0) << "message " << id;

  // The last call of each fault point that a successful playback makes is armed by a case:
  // arming one call further would inject nothing.
  std::map<Fault, int> lastArmed;
  for (const FaultCase& c : kCases)
    if (c.point != Fault::Count && c.nth > lastArmed[c.point]) lastArmed[c.point] = c.nth;

  MakeVoices(1u << kEnglish, 100);
  WriteSettings(SettingsWith(0));
  StartAt(9, 0, 0);
  const std::string path = GoodFile(root);
  std::map<Fault, int> calls;
  sim.At(1000, [&] {
    DisarmAllFaults();
    PlayWave(path.c_str());
    for (int i = 0; i < static_cast<int>(Fault::Count); ++i)
      calls[static_cast<Fault>(i)] = FaultCalls(static_cast<Fault>(i));
  });
  sim.StopAfterMs(2000);
  Run();
  ASSERT_EQ(sim.Wave().Playbacks().size(), 1u);
  for (int i = 0; i < static_cast<int>(Fault::Count); ++i) {
    Fault point = static_cast<Fault>(i);
    EXPECT_EQ(calls[point], lastArmed.count(point) ? lastArmed[point] : 0) << FaultName(point);
  }
}

// Long paths: the message stays whole, the path loses its start, nothing overruns.
struct ComposeCase {
  int messageId;
  size_t pathLength;
};

class WaveErrorText : public ::testing::TestWithParam<ComposeCase> {};

// A path of `length` characters (at least 13) ending in "/en_itis.wav".
std::string PathOfLength(size_t length) {
  const std::string name = "/en_itis.wav";
  std::string path = "/";
  while (path.size() + name.size() < length) path += static_cast<char>('a' + path.size() % 26);
  return path + name;
}

TEST_P(WaveErrorText, KeepsTheMessageWholeAndCutsTheStartOfALongPath) {
  const ComposeCase& c = GetParam();
  const MessageText& m = kMessages[c.messageId];
  const std::string message = m.text;
  const std::string path = PathOfLength(c.pathLength);
  ASSERT_EQ(path.size(), c.pathLength);
  const size_t room = kTextSize - 1;

  char out[kTextSize + 64];
  std::memset(out, 0x5A, sizeof out);
  ComposeWaveError(out, path.c_str(), message.c_str(), m.nameFirst);
  for (size_t i = kTextSize; i < sizeof out; ++i) ASSERT_EQ(out[i], 0x5A) << "overrun at " << i;
  const std::string text = out;

  if (message.size() + path.size() <= room) {
    EXPECT_EQ(text, m.nameFirst ? path + message : message + path);
    return;
  }
  ASSERT_EQ(text.size(), room);
  std::string shownPath;
  if (m.nameFirst) {
    ASSERT_EQ(text.substr(room - message.size()), message);
    shownPath = text.substr(0, room - message.size());
  } else {
    ASSERT_EQ(text.substr(0, message.size()), message);
    shownPath = text.substr(message.size());
  }
  // The cut is marked, and what follows the mark is the end of the path, the file's name.
  ASSERT_EQ(shownPath.substr(0, 3), "...");
  const std::string tail = shownPath.substr(3);
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
  EXPECT_EQ(tail.substr(tail.size() - 12), "/en_itis.wav");
}

INSTANTIATE_TEST_SUITE_P(BothOrders, WaveErrorText,
                         ::testing::Values(ComposeCase{1, 40}, ComposeCase{2, 40},
                                           // exactly full, then one character too many
                                           ComposeCase{1, 221 - 20}, ComposeCase{1, 221 - 20 + 1},
                                           ComposeCase{2, 221 - 19}, ComposeCase{2, 221 - 19 + 1},
                                           // the longest path the callers' buffers hold, and far longer ones
                                           ComposeCase{11, 221}, ComposeCase{10, 221}, ComposeCase{18, 221},
                                           ComposeCase{8, 1000}, ComposeCase{7, 5000}),
                         [](const ::testing::TestParamInfo<ComposeCase>& param) {
                           return "M" + std::to_string(param.param.messageId) + "_Path" +
                                  std::to_string(param.param.pathLength);
                         });

TEST(WaveErrorTextLimits, AMessageLongerThanTheBufferIsCutWithoutOverrun) {
  const std::string message(400, 'm');
  for (int nameFirst = 0; nameFirst <= 1; ++nameFirst) {
    char out[kTextSize + 64];
    std::memset(out, 0x5A, sizeof out);
    ComposeWaveError(out, "/v/en_itis.wav", message.c_str(), nameFirst);
    for (size_t i = kTextSize; i < sizeof out; ++i) ASSERT_EQ(out[i], 0x5A) << "overrun at " << i;
    EXPECT_EQ(std::string(out), message.substr(0, kTextSize - 1));
  }
}

TEST(WaveErrorTextLimits, MessageTenStartsWithBackslashApostropheS) {
  char message[kTextSize];
  ASSERT_GT(LoadString(&kProgramResources, 10, message, kTextSize), 4);
  const std::string start{'\\', '\'', 's', '\n'};
  EXPECT_EQ(std::string(message, 4), start);
  char out[kTextSize];
  ComposeWaveError(out, "/voices/en_itis.wav", message, 1);
  EXPECT_STREQ(out, "/voices/en_itis.wav\\'s\ndata chunk has no data");
}

// A failure on a path as long as the callers' buffers allow shows the whole message
// and the file's name.
class WaveLongPath : public ProgramTest {};

TEST_F(WaveLongPath, AMissingFileUnderADeepFolderIsReportedWithItsName) {
  MakeVoices(1u << kEnglish, 100);
  WriteSettings(SettingsWith(0));
  StartAt(9, 0, 0);
  sim.messageBoxCloseMs = 200;
  // 221 characters, the most WordFilePath holds.
  const std::string path = root + "/" + std::string(kTextSize - 1 - root.size() - 1 - 12, 'd') + "/en_itis.wav";
  ASSERT_EQ(path.size(), static_cast<size_t>(kTextSize - 1));
  sim.At(1000, [&] { PlayWave(path.c_str()); });
  sim.StopAfterMs(2000);
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0].text;
  EXPECT_EQ(text.size(), static_cast<size_t>(kTextSize - 1));
  EXPECT_EQ(text.rfind("Failed to open file\n...", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 12), "/en_itis.wav");
  EXPECT_EQ(g_State.StepDue, 1);
  EXPECT_EQ(g_State.DeviceIdle, 1);
}

}  // namespace
