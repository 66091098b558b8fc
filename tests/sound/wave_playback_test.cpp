// The WAVE player's sounds: what reaches the device, the completion, words back to back, stopping, chunk layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/inspection.h"
#include "platform/window_model.h"
#include "sound/wave_player.h"
#include "tests/support/harness.h"
#include "tests/support/riff.h"

namespace {

using testbench::ProgramTest;
using testbench::WriteFile;
using namespace riff;

// NoMessageOnError=0 keeps the error boxes on, so an empty Boxes() in the tests below proves that
// PlayWave reported no failure. With 1, a failure would pass that check unseen.
const char* kQuietEnglish =
    "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=0\n";

// Builds the string from the whole range, so zero bytes among the samples are kept and compared
// like the others.
std::string Bytes(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// Tests queue callbacks with sim.At, and Run() carries them out at their simulated times. The
// callbacks capture locals by reference, so paths and baselines must be declared in the test body
// and live until Run() returns.
class WavePlayback : public ProgramTest {
 protected:
  // A plain method that each test calls itself, not gtest's SetUp. That leaves a test free to
  // start at another time, as the announcement test does with 9:04:50.
  void SetUpProgram() {
    MakeVoices(1u << kEnglish, 100);
    WriteSettings(kQuietEnglish);
    StartAt(9, 0, 0);
  }
  std::string Put(const char* name, const std::string& bytes) {
    std::string path = root + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
  // Counts how often the device reported the end of a sound, so that a sound ended twice shows as
  // 2.
  int PlayEnds() const { return static_cast<int>(sim.Entries(SimBackend::EntryKind::PlayEnd).size()); }
};

TEST_F(WavePlayback, AGoodFileReachesTheDeviceByteForByteAndItsEndReleasesEverything) {
  SetUpProgram();
  // Samples takes a count of bytes. 16-bit mono at 8000 Hz uses 16000 bytes a second, so 4000
  // bytes last 4000 * 1000 / 16000 = 250 ms.
  const std::string samples = Samples(4000);  // 250 ms of 16-bit mono at 8000 Hz
  const std::string path = Put("word.wav", GoodWave(samples));

  int baseline = -1;
  sim.At(1000, [&] {
    // Taken right before PlayWave, so that blocks the running program already holds are not
    // charged to the sound.
    baseline = LiveMemoryBlocks();
    // Both flags start at 0, so the 1 found in each at 1260 can only have been set after this
    // point, by the handling of the sound's end.
    g_State.StepDue = 0;
    g_State.DeviceIdle = 0;
    PlayWave(path.c_str());

    // Playing: the file is closed and the format block gone; the device and three
    // locked blocks are held; the flags are the callers' business until the end.
    EXPECT_NE(g_State.hWaveOut, nullptr);
    EXPECT_EQ(sim.Wave().OpenStreams(), 1);
    EXPECT_EQ(OpenMmioFiles(), 0);
    // The three are the data, header and record blocks. A format block not yet freed would make it
    // four.
    EXPECT_EQ(LiveMemoryBlocks(), baseline + 3);
    EXPECT_EQ(g_State.StepDue, 0);
    EXPECT_EQ(g_State.DeviceIdle, 0);
    EXPECT_TRUE(Boxes().empty());

    WAVEHDR* header = g_State.lpWaveHeader;
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->dwBufferLength, samples.size());
    EXPECT_EQ(std::string(header->lpData, header->dwBufferLength), samples);
    EXPECT_EQ(header->dwLoops, 0u);
    EXPECT_TRUE(header->dwFlags & WHDR_PREPARED);
    // dwUser carries the address of the PlaybackBlocks record. It is the link from a header back
    // to the handles that have to be released.
    auto* blocks = reinterpret_cast<PlaybackBlocks*>(header->dwUser);
    ASSERT_NE(blocks, nullptr);
    // The record leads back to all three blocks, each locked once.
    EXPECT_EQ(MemoryBlockLockCount(blocks->hBlocks), 1);
    EXPECT_EQ(MemoryBlockLockCount(blocks->hHeader), 1);
    EXPECT_EQ(MemoryBlockLockCount(blocks->hData), 1);
    // Locking a block that is already locked returns the same address and raises its count to 2.
    // The three GlobalUnlock calls below bring each count back to 1; without them the test itself
    // would leave the blocks locked once too often.
    EXPECT_EQ(GlobalLock(blocks->hBlocks), static_cast<void*>(blocks));
    EXPECT_EQ(GlobalLock(blocks->hHeader), static_cast<void*>(header));
    EXPECT_EQ(GlobalLock(blocks->hData), static_cast<void*>(header->lpData));
    GlobalUnlock(blocks->hBlocks);
    GlobalUnlock(blocks->hHeader);
    GlobalUnlock(blocks->hData);
  });
  // One millisecond before the end at 1000 + 250 = 1250: the sound must still be under way, which
  // the device records as an endMs of -1.
  sim.At(1249, [&] {
    // A failed ASSERT leaves only this callback, not the test. It guards the index on the next
    // line.
    ASSERT_EQ(sim.Wave().Playbacks().size(), 1u);
    EXPECT_EQ(sim.Wave().Playbacks()[0].endMs, -1);
    EXPECT_NE(g_State.hWaveOut, nullptr);
  });
  // Ten milliseconds after the end, which gives the program's message loop time to handle the
  // completion.
  sim.At(1260, [&] {
    EXPECT_EQ(g_State.hWaveOut, nullptr);
    EXPECT_EQ(sim.Wave().OpenStreams(), 0);
    EXPECT_EQ(LiveMemoryBlocks(), baseline);
    EXPECT_EQ(g_State.StepDue, 1);
    EXPECT_EQ(g_State.DeviceIdle, 1);
  });
  sim.StopAfterMs(2000);
  EXPECT_EQ(Run(), 0);

  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].file, path);
  EXPECT_EQ(plays[0].startMs, 1000);
  EXPECT_EQ(plays[0].endMs, 1250);
  EXPECT_FALSE(plays[0].stopped);
  EXPECT_EQ(Bytes(plays[0].samples), samples);
  EXPECT_EQ(plays[0].format.wf.nSamplesPerSec, 8000u);
  EXPECT_EQ(plays[0].format.wBitsPerSample, 16);
  EXPECT_TRUE(Boxes().empty());
}

// WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, as recorders write 24-bit and
// multichannel sound: the device gets it as the PCM it is, its samples as stored.
TEST_F(WavePlayback, AnExtensiblePcmFileIsPlayedAsPcm) {
  // Stereo doubles the byte rate to 2 channels * 2 bytes * 8000 = 32000 a second, so 1600 bytes
  // last 50 ms.
  SetUpProgram();
  const std::string samples = Samples(1600);  // 50 ms of 16-bit stereo at 8000 Hz
  const std::string path =
      Put("stereo.wav", Riff(Chunk("fmt ", ExtensibleFormat(2, 8000, 16, kPcmSubFormat)) + Chunk("data", samples)));
  sim.At(1000, [&] {
    g_State.StepDue = 0;
    PlayWave(path.c_str());
  });
  sim.StopAfterMs(2000);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Boxes().empty());
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  // 1000 + 50. Taken for mono, the same bytes would last 100 ms and end at 1100, so the time
  // checks the channel count as well.
  EXPECT_EQ(plays[0].endMs, 1050);
  EXPECT_EQ(Bytes(plays[0].samples), samples);
  EXPECT_EQ(plays[0].format.wf.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(plays[0].format.wf.nChannels, 2);
  EXPECT_EQ(plays[0].format.wBitsPerSample, 16);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

TEST_F(WavePlayback, EachWordOfAnAnnouncementFindsTheDeviceClosedAndThePreviousBlocksReleased) {
  MakeVoices(1u << kEnglish, 100);
  WriteSettings(kQuietEnglish);
  // The click comes at 10000 ms, ten seconds after this start, when the clock stands at 9:05:00.
  // That is the time the four words speak.
  StartAt(9, 4, 50);
  const char* words[] = {"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav"};
  std::vector<std::string> samples;
  for (unsigned i = 0; i < 4; ++i) {
    // Each word gets its own length, 1200, 1600, 2000 and 2400 bytes, and its own second argument,
    // so a word played with another's samples fails the comparison.
    samples.push_back(Samples(1200 + 400 * i, 10 + i));
    WriteFile(voiceDir + "/" + words[i], GoodWave(samples.back()));
  }

  // The device is asked about the format inside every PlayWave, before it opens the
  // device: that is where a new word sees what the previous one left behind.
  struct Seen {
    HWAVEOUT device;
    int liveBlocks;
    int openStreams;
  };
  std::vector<Seen> seen;
  int baseline = -1;
  // The hook goes in a second before the click, while no word is playing, so the baseline holds
  // nothing of the announcement.
  sim.At(9'000, [&] {
    baseline = LiveMemoryBlocks();
    // Records the state first and then answers the query. It must go on accepting PCM, or the
    // words would fail as unplayable and never reach the device.
    sim.Wave().playable = [&](const PCMWAVEFORMAT& f) {
      seen.push_back({g_State.hWaveOut, LiveMemoryBlocks(), sim.Wave().OpenStreams()});
      return f.wf.wFormatTag == WAVE_FORMAT_PCM;
    };
  });
  sim.At(10'000, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAfterMs(13'000);
  Run();
  // The hook refers to locals of this test. It is removed before they go out of scope, since the
  // simulator belongs to the fixture and outlives them.
  sim.Wave().playable = nullptr;

  // The loop over the playbacks uses their index for words and samples too, so the test stops here
  // if the list is not exactly these four.
  ASSERT_EQ(Played(), (std::vector<std::string>{words[0], words[1], words[2], words[3]}));
  // With no recorded query the loop below would check nothing and pass.
  ASSERT_FALSE(seen.empty());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].device, nullptr) << "query " << i;
    EXPECT_EQ(seen[i].liveBlocks, baseline + 1) << "query " << i << ": only the new format block";
    EXPECT_EQ(seen[i].openStreams, 0) << "query " << i;
  }
  const auto& plays = sim.Wave().Playbacks();
  for (size_t i = 0; i < plays.size(); ++i) {
    EXPECT_EQ(Bytes(plays[i].samples), samples[i]) << words[i];
    // At 16000 bytes a second the four words last 75, 100, 125 and 150 ms.
    EXPECT_EQ(plays[i].endMs - plays[i].startMs, static_cast<int64_t>(samples[i].size() * 1000 / 16000));
    if (i > 0) {
      // A word may start in the very millisecond the one before it ends, but not earlier.
      EXPECT_GE(plays[i].startMs, plays[i - 1].endMs);
    }
  }
  EXPECT_EQ(LiveMemoryBlocks(), baseline);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(WavePlayback, StopPlaybackSilencesASoundAtOnceAndReleasesIt) {
  SetUpProgram();
  const std::string path = Put("long.wav", GoodWave(Samples(16000)));  // one second
  int baseline = -1;
  sim.At(1000, [&] {
    baseline = LiveMemoryBlocks();
    g_State.StepDue = 0;
    g_State.DeviceIdle = 0;
    PlayWave(path.c_str());
  });
  sim.At(1300, [&] {
    ASSERT_NE(g_State.hWaveOut, nullptr);
    // The checks follow in the same callback, so the stop must have closed the device and freed
    // the blocks by the time it returns, not through a later message.
    StopPlayback();
    EXPECT_EQ(g_State.hWaveOut, nullptr);
    EXPECT_EQ(sim.Wave().OpenStreams(), 0);
    EXPECT_EQ(LiveMemoryBlocks(), baseline);
  });
  // No completion processing follows a stop: the flags stay as the stop left them.
  sim.At(2500, [&] {
    // Left alone, the sound would have ended at 2000. At 2500 a completion still on its way would
    // have raised the flags.
    EXPECT_EQ(g_State.StepDue, 0);
    EXPECT_EQ(g_State.DeviceIdle, 0);
  });
  sim.StopAfterMs(3000);
  Run();

  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_TRUE(plays[0].stopped);
  EXPECT_EQ(plays[0].endMs, 1300);
  auto ends = sim.Entries(SimBackend::EntryKind::PlayEnd);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].extra, "stopped");
}

TEST_F(WavePlayback, ClosingTheWindowDuringASoundStopsItAndLeavesNothing) {
  SetUpProgram();
  const std::string path = Put("long.wav", GoodWave(Samples(16000)));
  int baseline = -1;
  sim.At(1000, [&] {
    baseline = LiveMemoryBlocks();
    PlayWave(path.c_str());
  });
  // The sound would run until 2000, so the close comes 600 ms before its end. The 5000 below is
  // only an upper limit for the run.
  sim.At(1400, [&] { sim.CloseMainWindow(); });
  sim.StopAfterMs(5000);
  EXPECT_EQ(Run(), 0);

  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_TRUE(plays[0].stopped);
  EXPECT_EQ(plays[0].endMs, 1400);
  // Closing the window must end the sound once, not once for the stop and again for a completion.
  EXPECT_EQ(PlayEnds(), 1);
  EXPECT_EQ(g_State.hWaveOut, nullptr);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_EQ(LiveMemoryBlocks(), baseline);
}

TEST_F(WavePlayback, ClosingTheWindowAfterASoundEndedTouchesNoDevice) {
  SetUpProgram();
  const std::string path = Put("short.wav", GoodWave(Samples(3200)));  // 200 ms
  sim.At(1000, [&] { PlayWave(path.c_str()); });
  // The sound ended at 1200, so the device has been closed for 300 ms. A stop issued now would
  // show as a stopped playback or a second end entry.
  sim.At(1500, [&] { sim.CloseMainWindow(); });
  sim.StopAfterMs(5000);
  EXPECT_EQ(Run(), 0);

  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_FALSE(plays[0].stopped);
  EXPECT_EQ(plays[0].endMs, 1200);
  auto ends = sim.Entries(SimBackend::EntryKind::PlayEnd);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].extra, "");
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
}

TEST_F(WavePlayback, StopPlaybackWithNoDeviceOpenLeavesTheLastHeaderAlone) {
  SetUpProgram();
  const std::string path = Put("short.wav", GoodWave(Samples(3200)));
  sim.At(1000, [&] { PlayWave(path.c_str()); });
  sim.At(1500, [&] {
    ASSERT_EQ(g_State.hWaveOut, nullptr);
    // lpWaveHeader has no meaning now. Point it at live blocks laid out like a
    // playback's: a stop that looked at it would release them.
    HGLOBAL hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 16);
    HGLOBAL hHeader = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(WAVEHDR));
    HGLOBAL hBlocks = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kPlaybackRecordBytes);
    auto* header = static_cast<WAVEHDR*>(GlobalLock(hHeader));
    auto* blocks = static_cast<PlaybackBlocks*>(GlobalLock(hBlocks));
    ASSERT_TRUE(header && blocks);
    // All three blocks are now locked once, as in a real playback. The lock counts checked after
    // the stop rely on this.
    header->lpData = static_cast<char*>(GlobalLock(hData));
    header->dwBufferLength = 16;
    header->dwUser = reinterpret_cast<DWORD_PTR>(blocks);
    *blocks = PlaybackBlocks{hBlocks, hHeader, hData};
    g_State.lpWaveHeader = header;
    const int live = LiveMemoryBlocks();
    // The length of the simulator's record. It must not grow, which also catches a recorded call
    // that changes no memory.
    const size_t records = sim.Record().size();

    StopPlayback();

    EXPECT_EQ(LiveMemoryBlocks(), live);
    EXPECT_EQ(MemoryBlockLockCount(hData), 1);
    EXPECT_EQ(MemoryBlockLockCount(hHeader), 1);
    EXPECT_EQ(MemoryBlockLockCount(hBlocks), 1);
    EXPECT_EQ(sim.Record().size(), records);
    EXPECT_EQ(g_State.hWaveOut, nullptr);
    // Frees the test's own blocks, but only if the stop left them alone. Otherwise a failing test
    // would release them a second time.
    if (MemoryBlockLockCount(hBlocks) == 1) {
      ReleasePlayback(blocks);
      EXPECT_EQ(LiveMemoryBlocks(), live - 3);
    }
  });
  sim.StopAfterMs(2000);
  Run();
  ASSERT_EQ(sim.Wave().Playbacks().size(), 1u);
  EXPECT_FALSE(sim.Wave().Playbacks()[0].stopped);
}

TEST_F(WavePlayback, ReleasePlaybackOfNullDoesNothing) {
  SetUpProgram();
  const int live = LiveMemoryBlocks();
  ReleasePlayback(nullptr);
  EXPECT_EQ(LiveMemoryBlocks(), live);
}

// A streamed sound: more samples than the pieces queued at once, so that the device
// gives pieces back and gets them again refilled from the file.
class StreamedPlayback : public WavePlayback {
 protected:
  // Five and a bit pieces of 16-bit mono at 8000 Hz: 82 s.
  const std::string samples = Samples(5 * kStreamPieceBytes + 1234, 7);
  // 16000 is the byte rate of 16-bit mono at 8000 Hz. The division drops a fraction of a
  // millisecond.
  int64_t DurationMs() const { return static_cast<int64_t>(samples.size()) * 1000 / 16000; }
};

TEST_F(StreamedPlayback, PlaysEverySampleWithoutAGapInBoundedMemoryAndReleasesEverythingAtItsEnd) {
  SetUpProgram();
  const std::string path = Put("long.wav", GoodWave(samples));
  int baseline = -1;
  size_t baselineBytes = 0;
  size_t mostBytes = 0;
  // A value other than the expected 0, so that the check fails if the callback never ran.
  UINT result = 99;
  sim.At(1000, [&] {
    baseline = LiveMemoryBlocks();
    baselineBytes = LiveMemoryBytes();
    g_State.DeviceIdle = 0;
    result = PlayWave(path.c_str(), 100, WaveLoad::Streamed);
    // The file stays open while it plays: it is read piece by piece.
    EXPECT_EQ(OpenMmioFiles(), 1);
    // Streaming holds the same number of blocks as a sound loaded whole: the queued pieces add
    // none of their own.
    EXPECT_EQ(LiveMemoryBlocks(), baseline + 3);
  });
  // Looks in every five seconds, at 2000, 7000 and so on until the sound's end, because memory use
  // has to stay bounded during the whole playback and not just at its start.
  for (int64_t at = 2000; at < 1000 + DurationMs(); at += 5000)
    sim.At(at, [&] {
      mostBytes = std::max(mostBytes, LiveMemoryBytes() - baselineBytes);
      EXPECT_EQ(g_State.DeviceIdle, 0) << "the sound is under way";
      EXPECT_NE(g_State.hWaveOut, nullptr);
    });
  sim.StopAfterMs(1000 + DurationMs() + 2000);
  Run();

  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Boxes().empty());
  // The limit is the queued pieces plus 4096 bytes for whatever is held besides samples.
  EXPECT_LE(mostBytes, kStreamPieces * kStreamPieceBytes + 4096);
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u) << "one sound, not one per piece";
  // Each piece's length is rounded up to a whole ms.
  EXPECT_NEAR(plays[0].endMs - plays[0].startMs, DurationMs(), 6);
  // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not both strings,
  // which hold about 1.3 MB each.
  EXPECT_TRUE(Bytes(plays[0].samples) == samples) << "the samples differ from the file's";
  EXPECT_FALSE(plays[0].stopped);
  EXPECT_EQ(OpenMmioFiles(), 0);
  EXPECT_EQ(LiveMemoryBlocks(), baseline);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_EQ(g_State.DeviceIdle, 1);
}

// How a streamed sound can end before its file does.
enum class StreamEnd { Stopped, ReadFails, FileCut };

// Adds only the parameter to StreamedPlayback, so each way of ending runs against the same samples
// and duration.
class StreamedPlaybackEnd : public StreamedPlayback, public ::testing::WithParamInterface<StreamEnd> {};

TEST_P(StreamedPlaybackEnd, ReleasesTheFileAndEveryBlock) {
  SetUpProgram();
  const std::string path = Put("long.wav", GoodWave(samples));
  int baseline = -1;
  sim.At(1000, [&] {
    baseline = LiveMemoryBlocks();
    g_State.DeviceIdle = 0;
    PlayWave(path.c_str(), 100, WaveLoad::Streamed);
    // Armed after PlayWave has returned, so the reads that filled the first pieces do not count.
    // The first refill succeeds; the second read and those after it fail.
    if (GetParam() == StreamEnd::ReadFails) ArmFault(Fault::MmioRead, 2, FaultMode::FromThenOn);
    // Less than the queued pieces: what is queued still plays.
    if (GetParam() == StreamEnd::FileCut) std::filesystem::resize_file(path, 4 * kStreamPieceBytes + 44 + 1000);
  });
  // Well before the natural end at about 83 seconds, so the end time of 30000 can only come from
  // the stop.
  if (GetParam() == StreamEnd::Stopped) sim.At(30'000, [] { StopPlayback(); });
  sim.StopAfterMs(1000 + DurationMs() + 2000);
  Run();
  // The read fault is armed to fail from then on and would otherwise stay armed after this test.
  DisarmAllFaults();

  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  if (GetParam() == StreamEnd::Stopped) {
    EXPECT_TRUE(plays[0].stopped);
    EXPECT_EQ(plays[0].endMs, 30'000);
  } else {
    // The first read refills one piece; the sound ends after the pieces it has.
    EXPECT_FALSE(plays[0].stopped);
    // The sound must be shorter than the whole file, yet at least four whole pieces long: losing
    // the file must not cut off what was already queued.
    EXPECT_LT(plays[0].endMs - plays[0].startMs, DurationMs());
    EXPECT_GE(plays[0].endMs - plays[0].startMs, static_cast<int64_t>(4 * kStreamPieceBytes) * 1000 / 16000);
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(OpenMmioFiles(), 0);
  EXPECT_EQ(LiveMemoryBlocks(), baseline);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_EQ(g_State.hWaveOut, nullptr);
}

std::string StreamEndName(const ::testing::TestParamInfo<StreamEnd>& info) {
  switch (info.param) {
    case StreamEnd::Stopped: return "Stopped";
    case StreamEnd::ReadFails: return "ReadFails";
    case StreamEnd::FileCut: return "FileCut";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Ends, StreamedPlaybackEnd,
                         ::testing::Values(StreamEnd::Stopped, StreamEnd::ReadFails, StreamEnd::FileCut),
                         StreamEndName);

// Files whose chunks are laid out in other ways that are still valid.
struct LayoutCase {
  const char* name;
  // Functions rather than strings, so a file is built when its test runs. The lambdas in the table
  // capture nothing, which lets them convert to these pointers.
  std::string (*bytes)();
  std::string (*samples)();
};

// One byte per sample, so that an odd number of data bytes is still a whole number of samples.
std::string Pcm8() { return PcmFormat(1, 1, 8000, 8); }
// Called once to build the file and again for the expected result. Samples must therefore return
// the same bytes for the same arguments.
std::string Words() { return Samples(1600, 3); }
std::string Odd() { return Samples(801, 4); }

// In RIFF, a chunk of odd size is followed by a pad byte that its size field does not count. A
// reader that forgets it looks for the next chunk one byte too early, and one that counts it plays
// a byte too many.
const LayoutCase kLayouts[] = {
    {"OddFormatChunkWithItsPadByte", [] { return Riff(Chunk("fmt ", PcmFormat() + "\x07") + Chunk("data", Words())); },
     Words},
    {"FormatChunkWithAnExtraSizeField",
     [] { return Riff(Chunk("fmt ", PcmFormat() + Le16(0)) + Chunk("data", Words())); }, Words},
    {"FormatChunkOf65535Bytes",
     [] { return Riff(Chunk("fmt ", PcmFormat() + std::string(65535 - 16, 'x')) + Chunk("data", Words())); }, Words},
    {"OddUnknownChunkBeforeData",
     [] { return Riff(Chunk("fmt ", PcmFormat()) + Chunk("junk", "abc") + Chunk("data", Words())); }, Words},
    {"UnknownChunksBeforeFormat",
     [] {
       // The five bytes of "bext" are odd, so the search for the format has to step over a pad
       // byte as well as two unknown chunks.
       return Riff(Chunk("bext", "12345") + Chunk("fact", Le32(800)) + Chunk("fmt ", PcmFormat()) +
                   Chunk("data", Words()));
     },
     Words},
    {"ListWithOddTextsBetweenFormatAndData",
     [] {
       // The explicit length 6 keeps the zero byte after the name. With the "!" the text has 7
       // bytes, an odd size inside the list.
       return Riff(Chunk("fmt ", PcmFormat()) +
                   Form("LIST", "INFO", Chunk("INAM", std::string("Orrin\0", 6) + "!") + Chunk("ICMT", "ok")) +
                   Chunk("data", Words()));
     },
     Words},
    {"ListHoldingADataChunkOfItsOwn",
     [] {
       // The inner "data" chunk has 40 bytes of other samples. The search must step over the list
       // as a whole; if it looked inside, it would play those 40 bytes.
       return Riff(Chunk("fmt ", PcmFormat()) + Form("LIST", "adtl", Chunk("data", Samples(40, 99))) +
                   Chunk("data", Words()));
     },
     Words},
    {"ChunksAfterTheData",
     [] { return Riff(Chunk("fmt ", PcmFormat()) + Chunk("data", Words()) + Chunk("cue ", Samples(11, 5))); }, Words},
    {"OddDataChunkWithItsPadByte",
     [] { return Riff(Chunk("fmt ", Pcm8()) + Chunk("data", Odd()) + Chunk("junk", "x")); }, Odd},
    {"OddDataChunkAtTheEndWithoutPadByte",
     [] { return Riff(Chunk("fmt ", Pcm8()) + ChunkClaiming("data", 801, Odd())); }, Odd},
    {"RiffSizeLargerThanTheFile",
     [] {
       // The chunks take 8 + 16 + 8 + 1600 = 1632 bytes, so the true size is 1636 with the 4 bytes
       // of the form type. The header claims 101636.
       std::string chunks = Chunk("fmt ", PcmFormat()) + Chunk("data", Words());
       return Riff(chunks, static_cast<int64_t>(4 + chunks.size() + 100000));
     },
     Words},
    {"RiffSizeAtItsLargest", [] { return Riff(Chunk("fmt ", PcmFormat()) + Chunk("data", Words()), 0xFFFFFFFFll); },
     Words},
};

class WaveLayout : public ProgramTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WaveLayout, PlaysTheDataChunkExactly) {
  MakeVoices(1u << kEnglish, 100);
  WriteSettings(kQuietEnglish);
  StartAt(9, 0, 0);
  const std::string path = root + "/layout.wav";
  WriteFile(path, GetParam().bytes());
  int baseline = -1;
  sim.At(1000, [&] {
    baseline = LiveMemoryBlocks();
    PlayWave(path.c_str());
  });
  sim.StopAfterMs(3000);
  Run();

  // Prints the text of the first box on a failure; the condition keeps it from indexing an empty
  // list.
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].text);
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 1u);
  // Catches a pad byte played as sound: the odd cases must give 801 bytes, not 802.
  EXPECT_EQ(Bytes(plays[0].samples), GetParam().samples());
  // The exact length depends on the case, about 100 ms for 1600 bytes of 16-bit or 801 bytes of
  // 8-bit sound, so only a positive duration is asked for.
  EXPECT_GT(plays[0].endMs, plays[0].startMs);
  EXPECT_FALSE(plays[0].stopped);
  EXPECT_EQ(LiveMemoryBlocks(), baseline);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_EQ(OpenMmioFiles(), 0);
}

// The case's name becomes part of the test's name. gtest needs such names to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(ValidFiles, WaveLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
