// The PulseAudio wave device against a real server: what is heard, when the
// completion comes, and how it behaves when the server is missing, dies or hangs.
//
// The tests that play on the shared test server record the monitor of its null
// sink and need PULSE_SERVER (scripts/test sets it); the others start private
// servers of their own or need none.
#include "platform/desktop/pulse/pulse_wave_device.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/inspection.h"
#include "platform/wave_readiness.h"
#include "tests/support/audio_support.h"

namespace {

using namespace audio_test;
using namespace std::chrono_literals;

// The result keeps its sign, so a time point subtracted from an earlier one gives a negative
// number; the early and late checks below rely on that.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// A frame is one sample for each channel, so the count must be in frames and not in samples: kRate
// frames give 1000 ms, whatever the number of channels.
double FramesToMs(size_t frames) { return 1000.0 * static_cast<double>(frames) / kRate; }

// Looks only whether the variable is set. Whether a server answers at that address shows when the
// recorder or the device connects.
bool HaveTestServer() { return std::getenv("PULSE_SERVER") != nullptr; }
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. It goes before UseDevice, so that a
// skipped test has built nothing.
#define REQUIRE_TEST_SERVER()                                                 \
  if (!HaveTestServer())                                                      \
  GTEST_SKIP() << "PULSE_SERVER is not set: no test sound server to play on " \
                  "(scripts/test starts one)"

// Installs a back end around the device so that PostMessage and GetMessage work.
bool AwaitKeptStream(const PulseWaveDevice& device);

class DeviceTest : public ::testing::Test {
 protected:
  void UseDevice(PulseWaveDevice::Options options = {}) {
    device_ = std::make_unique<PulseWaveDevice>(std::move(options));
    backend_ = std::make_unique<WaitingBackend>(device_.get());
    InstallBackend(backend_.get());
    ResetPlatform();
  }
  // A device that has played a short first tone and keeps its stream, as after an
  // announcement: true when it got there.
  bool UseDeviceWithKeptStream(PulseWaveDevice::Options options = {}) {
    UseDevice(std::move(options));
    Sound first(Tone(610, 0.1));
    return PlayToCompletion(first).has_value() && AwaitKeptStream(*device_);
  }
  void TearDown() override {
    if (backend_) {
      ResetPlatform();
      device_.reset();
      InstallBackend(nullptr);
    }
  }

  // Plays the sound as the program does, up to its completion notice: query, open,
  // prepare, write, wait for MM_WOM_DONE, unprepare, close. Returns when the
  // notice came, or nothing (with a test failure) when it did not.
  std::optional<Clock::time_point> PlayToCompletion(Sound& sound, int timeoutMs = 5000) {
    // The checks in this method are EXPECTs because the ASSERT macros return without a value,
    // which a function with a result does not allow. A failed step is therefore recorded and the
    // sequence goes on as far as it can.
    PulseWaveDevice& d = *device_;
    EXPECT_EQ(d.Query(sound.format), MMSYSERR_NOERROR);
    HWAVEOUT h = nullptr;
    EXPECT_EQ(d.Open(&h, sound.format, nullptr), MMSYSERR_NOERROR);
    // Without a handle none of the later calls has anything to work on, and waiting for a notice
    // would only use up the time-out.
    if (!h) return std::nullopt;
    // Clears what an earlier play left in the header, so that the WHDR_DONE seen below can only
    // come from this one.
    sound.header.dwFlags = 0;
    EXPECT_EQ(d.Prepare(h, &sound.header), MMSYSERR_NOERROR);
    EXPECT_EQ(d.Write(h, &sound.header), MMSYSERR_NOERROR);
    std::optional<Notice> notice = NextNotice(timeoutMs);
    EXPECT_TRUE(notice.has_value()) << "no completion notice within " << timeoutMs << " ms";
    if (notice) {
      // The notice carries the handle in wParam and the header's address in lParam, which is how a
      // receiver tells which sound of which handle has ended. By the time it is received the
      // header must already be marked done and out of the queue.
      EXPECT_EQ(notice->message, MM_WOM_DONE);
      EXPECT_EQ(notice->wParam, reinterpret_cast<WPARAM>(h));
      EXPECT_EQ(notice->lParam, reinterpret_cast<LPARAM>(&sound.header));
      EXPECT_TRUE(sound.header.dwFlags & WHDR_DONE);
      EXPECT_FALSE(sound.header.dwFlags & WHDR_INQUEUE);
    }
    // These two run even when no notice came, so that the handle does not stay open. A sound still
    // in the queue then makes them fail with WAVERR_STILLPLAYING, as further test failures.
    EXPECT_EQ(d.Unprepare(h, &sound.header), MMSYSERR_NOERROR);
    EXPECT_EQ(d.Close(h), MMSYSERR_NOERROR);
    if (!notice) return std::nullopt;
    // This is the time of the notice itself, not of the return from here, so the time taken by
    // Unprepare and Close does not enter the measurements.
    return notice->at;
  }

  // The program's sequence over several sounds: each next one one tick after the
  // previous completion.
  void PlayLikeTheProgram(std::vector<Sound>& sounds) {
    // The header's address is with the device while a sound plays, so the vector must not grow or
    // move its elements during this loop. The callers fill it completely beforehand.
    for (Sound& s : sounds) {
      ASSERT_TRUE(PlayToCompletion(s).has_value());
      std::this_thread::sleep_for(1ms);
    }
  }

  // Declared before backend_, which points to it: members are destroyed in reverse order, so the
  // back end would go first if TearDown had not already released the device.
  std::unique_ptr<PulseWaveDevice> device_;
  std::unique_ptr<WaitingBackend> backend_;
};

// --- The format query -----------------------------------------------------------

struct QueryCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  WORD tag;
  int bits;
  int channels;
  int rate;
  // The answer the query must give: MMSYSERR_NOERROR for a format that can be played,
  // WAVERR_BADFORMAT for one that cannot.
  MMRESULT expected;
};

class QueryTest : public DeviceTest, public ::testing::WithParamInterface<QueryCase> {};

// Runs once for each row of kQueryCases with a fresh device. Besides the answer it checks that
// neither a handle nor a stream on the server is left behind, for accepted and refused formats
// alike.
TEST_P(QueryTest, AnswersFromTheFormatAlone) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  const QueryCase& c = GetParam();
  EXPECT_EQ(device_->Query(Format(c.bits, c.channels, c.rate, c.tag)), c.expected);
  EXPECT_EQ(device_->OpenStreams(), 0);
  EXPECT_EQ(device_->ServerStreams(), 0) << "a query opens nothing";
}

// The rows sit on both sides of the limits: 8, 16, 24 and 32 bits pass but 12 and 20 do not, and
// 32 channels pass but 33 do not. The rows float_tag and tag_0 have otherwise playable values, so
// only the tag can be the reason for their refusal.
const QueryCase kQueryCases[] = {
    {"u8_mono_8000", WAVE_FORMAT_PCM, 8, 1, 8000, MMSYSERR_NOERROR},
    {"s16_mono_22050", WAVE_FORMAT_PCM, 16, 1, 22050, MMSYSERR_NOERROR},
    {"s16_stereo_44100", WAVE_FORMAT_PCM, 16, 2, 44100, MMSYSERR_NOERROR},
    {"s24_six_48000", WAVE_FORMAT_PCM, 24, 6, 48000, MMSYSERR_NOERROR},
    {"s32_stereo_96000", WAVE_FORMAT_PCM, 32, 2, 96000, MMSYSERR_NOERROR},
    {"s16_32ch_11025", WAVE_FORMAT_PCM, 16, 32, 11025, MMSYSERR_NOERROR},
    {"s16_stereo_384000", WAVE_FORMAT_PCM, 16, 2, 384000, MMSYSERR_NOERROR},
    {"bits_0", WAVE_FORMAT_PCM, 0, 1, 22050, WAVERR_BADFORMAT},
    {"bits_4", WAVE_FORMAT_PCM, 4, 1, 22050, WAVERR_BADFORMAT},
    {"bits_12", WAVE_FORMAT_PCM, 12, 1, 22050, WAVERR_BADFORMAT},
    {"bits_20", WAVE_FORMAT_PCM, 20, 2, 44100, WAVERR_BADFORMAT},
    {"bits_64", WAVE_FORMAT_PCM, 64, 2, 44100, WAVERR_BADFORMAT},
    {"channels_0", WAVE_FORMAT_PCM, 16, 0, 22050, WAVERR_BADFORMAT},
    {"channels_33", WAVE_FORMAT_PCM, 16, 33, 22050, WAVERR_BADFORMAT},
    {"rate_0", WAVE_FORMAT_PCM, 16, 1, 0, WAVERR_BADFORMAT},
    {"rate_too_high", WAVE_FORMAT_PCM, 16, 1, 10000000, WAVERR_BADFORMAT},
    {"adpcm", 2, 4, 1, 22050, WAVERR_BADFORMAT},
    {"float_tag", 3, 32, 2, 44100, WAVERR_BADFORMAT},
    {"tag_0", 0, 16, 2, 44100, WAVERR_BADFORMAT},
};

INSTANTIATE_TEST_SUITE_P(Formats, QueryTest, ::testing::ValuesIn(kQueryCases),
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                           // Names the cases after their rows instead of by number, as in
                           // Formats/QueryTest.AnswersFromTheFormatAlone/u8_mono_8000, so that a
                           // failure shows the format at once.
                           return std::string(param.param.name);
                         });

// --- What is heard ---------------------------------------------------------------

TEST_F(DeviceTest, BackToBackSoundsArriveWholeInOrderWithoutGaps) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  // Recording starts before the first sound is written; a recorder started later could miss its
  // first frames, and the exact comparison would fail.
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(std::getenv("PULSE_SERVER")), "");
  // Words as long as spoken ones, and one shorter than the device's buffer.
  std::vector<std::vector<int16_t>> tones = {Tone(440, 0.30), Tone(660, 0.03), Tone(550, 0.25), Tone(880, 0.4),
                                             Tone(495, 0.12), Tone(740, 0.2),  Tone(590, 0.08), Tone(390, 0.3)};
  std::vector<Sound> sounds;
  // All the sounds exist before the first one plays. Growing the vector later could move a header
  // whose address the device still holds.
  for (auto& t : tones) sounds.emplace_back(t);
  PlayLikeTheProgram(sounds);
  recorder.AwaitQuiet(300);  // the last one's tail, heard after its completion
  recorder.Stop();
  std::vector<int16_t> rec = recorder.Samples();

  // The frame where the last matched sound ended. Each search starts there, so sounds heard in the
  // wrong order or on top of each other are not found or not exact.
  size_t from = 0;
  std::vector<double> gaps;
  for (size_t i = 0; i < tones.size(); ++i) {
    Match m = FindSound(rec, from, tones[i]);
    // Both checks end the test on failure, because the place where the next search starts is only
    // known from an exact match.
    ASSERT_TRUE(m.found) << "sound " << i << " is missing";
    ASSERT_TRUE(m.exact) << "sound " << i << " lacks or changed its frame " << m.mismatchAt;
    // Silence inside a sound is reported but does not fail the test: the samples themselves must
    // be whole, while a busy machine may have stretched them apart.
    if (m.insertedFrames) std::printf("sound %zu: %.2f ms of silence inside\n", i, FramesToMs(m.insertedFrames));
    // The gap is the silence between two neighbours. The first sound is left out, since before it
    // lies only the time from the start of the recording; eight tones therefore give seven gaps.
    if (i > 0) gaps.push_back(FramesToMs(m.start - from));
    from = m.end;
  }
  EXPECT_EQ(SoundingFrames(rec, from), 0u) << "something sounded after the last sound";
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  // With seven gaps the median is sorted[3], which has three on either side. Judging by it keeps
  // one delayed join from hiding or faking the usual one.
  std::printf("joins: median %.2f ms, max %.2f ms\n", sorted[sorted.size() / 2], sorted.back());
  // Seamless joins; a busy machine may delay a single one.
  EXPECT_LE(sorted[sorted.size() / 2], 2.0);
  // The largest gap has its own, looser limit, so a single join of 20 ms passes as long as the
  // median stays within 2 ms.
  EXPECT_LE(sorted.back(), 30.0);
}

TEST_F(DeviceTest, CompletionComesNearTheRealEnd) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(std::getenv("PULSE_SERVER")), "");
  std::vector<int16_t> tone = Tone(500, 0.6);
  Sound sound(tone);
  std::optional<Clock::time_point> done = PlayToCompletion(sound);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(sound.header.dwFlags & WHDR_NOTPLAYED, 0u) << "a sound that was played counts as heard";
  recorder.AwaitQuiet(300);
  recorder.Stop();
  std::vector<int16_t> rec = recorder.Samples();
  Match m = FindSound(rec, 0, tone);
  ASSERT_TRUE(m.exact);
  // The recorder turns a frame number into a time on the clock the notice was stamped with, which
  // makes the two comparable.
  Clock::time_point realEnd = recorder.TimeOfFrame(m.end);
  // Positive when the notice came first. If the last sample is heard at 600 ms and the notice came
  // at 560 ms, this is 40, within the allowed range of -20 to 60; a notice at 630 ms gives -30 and
  // fails.
  double earlyMs = Ms(realEnd - *done);
  std::printf("completion %.1f ms before the last sample\n", earlyMs);
  // Early by the lead that lets the next sound follow seamlessly, never late.
  EXPECT_GE(earlyMs, -20.0) << "the completion came after the end";
  EXPECT_LE(earlyMs, 60.0) << "the completion came too early";
}

TEST_F(DeviceTest, ResetSilencesAtOnceAndPostsNothing) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(std::getenv("PULSE_SERVER")), "");
  // Much longer than the time until the reset, so that most of the sound is still unplayed then
  // and a reset without effect would be plain in the recording.
  std::vector<int16_t> tone = Tone(300, 2.0);
  Sound sound(tone);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(device_->Open(&h, sound.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &sound.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &sound.header), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(400ms);
  // Taken before the call, so the time Reset itself needs counts towards the 60 ms allowed below.
  Clock::time_point reset = Clock::now();
  ASSERT_EQ(device_->Reset(h), MMSYSERR_NOERROR);
  // The flags are checked directly after the call, without waiting for a message: when Reset
  // returns, the header must already be free to unprepare and the handle free to close.
  EXPECT_TRUE(sound.header.dwFlags & WHDR_DONE);
  EXPECT_FALSE(sound.header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(device_->Unprepare(h, &sound.header), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->ServerStreams(), 0);
  // Waits a full 300 ms, so that a notice posted late by the device's thread would be caught as
  // well.
  EXPECT_FALSE(NextNotice(300).has_value()) << "a completion followed the reset";
  recorder.AwaitQuiet(300);
  recorder.Stop();

  std::vector<int16_t> rec = recorder.Samples();
  size_t start = FirstSound(rec, 0);
  // The recording is counted in samples and FirstSound in frames, hence the division. An index at
  // the end of the recording means that no sound was found.
  ASSERT_LT(start, rec.size() / kChannels) << "nothing was heard";
  size_t heard = SoundingFrames(rec, start);
  // What was heard before the reset must be the unchanged beginning of the tone. The frame count
  // is multiplied by the channels to cut the samples at a frame's edge.
  std::vector<int16_t> prefix(tone.begin(), tone.begin() + static_cast<ptrdiff_t>(heard * kChannels));
  EXPECT_TRUE(FindSound(rec, start, prefix).exact);
  // The end of the sound is its first frame plus the number of sounding frames. This holds as long
  // as there is no silence inside, which the match with the prefix has just checked.
  double afterResetMs = Ms(recorder.TimeOfFrame(start + heard) - reset);
  std::printf("sound stopped %.1f ms after the reset, %.0f ms of 2000 heard\n", afterResetMs, FramesToMs(heard));
  EXPECT_LE(afterResetMs, 60.0) << "the sound went on after the reset";
  // The reset came about 400 ms into 2000, so less than 1000 ms leaves room for a slow machine and
  // still tells a real stop from a sound that played on.
  EXPECT_LT(FramesToMs(heard), 1000.0);
}

// What a program prints on its standard output (no shell), or "" when it fails.
std::string OutputOf(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    // The program's standard output becomes the write end of the pipe. The two original
    // descriptors are closed afterwards, so that the program holds only the copy and the pipe ends
    // when it does.
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    std::vector<char*> args;
    // execvp takes pointers to non-const characters but does not change them. The strings belong
    // to argv, which stays alive until the program is replaced, and the list must end with a null
    // pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when the program could not be started. _exit skips the exit handlers and the
    // output buffers copied from the test process, which exit would run and write a second time;
    // the status 127 makes the parent return "".
    _exit(127);
  }
  // The parent has to give up its own write end, otherwise the read below would not see the end of
  // the output and would wait forever.
  close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  // The output is read to its end before waiting for the child. In the other order, a program with
  // more output than the pipe holds would block on writing while the parent blocks on waiting.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  // The test for a failed fork comes first and ends the condition: waitpid with -1 would wait for
  // whichever child ends next, such as a server or player of the test.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return out;
}

// The server's view of one program's streams, from `pactl list sink-inputs`.
struct ServerInput {
  // Kept as text because it is only compared, to tell whether two listings show the same stream.
  std::string index;  // the sink input's number
  bool corked = false;
};

// Cuts the listing into one block per stream, each from its header to the next, and keeps those of
// the given program. When pactl fails the listing is empty and so is the result, which is why the
// tests ask for exactly one stream and not for at most one.
std::vector<ServerInput> InputsOf(const std::string& server, const std::string& applicationName) {
  std::string listing = OutputOf({"pactl", "--server=" + server, "list", "sink-inputs"});
  std::vector<ServerInput> inputs;
  const std::string header = "Sink Input #", name = "application.name = \"" + applicationName + "\"";
  for (size_t at = listing.find(header); at != std::string::npos;) {
    // The search starts one character further on, since it would otherwise find the same header
    // again. The last block has no successor and runs to the end of the text.
    size_t next = listing.find(header, at + 1);
    std::string block = listing.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // The quotes belong to the text searched for, so the whole name must match: hh-kept-12 does
    // not match a stream of hh-kept-123.
    if (block.find(name) != std::string::npos) {
      ServerInput input;
      // The number is what stands between the header and the end of its line. In "Sink Input #42"
      // the header has 12 characters and the line ends at 14, so two characters are taken: 42.
      input.index = block.substr(header.size(), block.find('\n') - header.size());
      input.corked = block.find("Corked: yes") != std::string::npos;
      inputs.push_back(input);
    }
    at = next;
  }
  return inputs;
}

// The state of the test server's sink ("RUNNING", "IDLE", "SUSPENDED"), from
// `pactl list sinks short`.
std::string SinkState(const std::string& server) {
  std::string listing = OutputOf({"pactl", "--server=" + server, "list", "sinks", "short"});
  size_t line = listing.find("hh_null");
  if (line == std::string::npos) return "";
  // The row is cut from the sink's name to the end of its line. Its columns are separated by tabs
  // and the state is the last, so the text after the last tab is the answer, such as IDLE.
  std::string row = listing.substr(line, listing.find('\n', line) - line);
  return row.substr(row.find_last_of('\t') + 1);
}

// Waits up to 3 s for the device to keep its stream after the grace time.
bool AwaitKeptStream(const PulseWaveDevice& device) {
  for (auto until = Clock::now() + 3s; Clock::now() < until; std::this_thread::sleep_for(5ms))
    if (device.StreamKept()) return true;
  // One more look after the deadline: on a busy machine the last sleep can run past it, and the
  // stream may have been kept in the meantime.
  return device.StreamKept();
}

// The process number keeps apart the streams of test runs that share one server. In process 4321,
// "kept" gives hh-kept-4321.
std::string UniqueName(const char* what) { return std::string("hh-") + what + "-" + std::to_string(getpid()); }

// Between announcements the device keeps one stream, corked: the server holds it
// paused, so its sink is not kept running for it, and the last sound's tail was heard
// before it was corked.
TEST_F(DeviceTest, IdleDeviceKeepsOneCorkedStreamAndThePlayedTailIsHeardWhole) {
  REQUIRE_TEST_SERVER();
  const std::string server = std::getenv("PULSE_SERVER");
  PulseWaveDevice::Options options;
  // InputsOf finds the device's streams by this name, so it has to be set before the device is
  // made.
  options.applicationName = UniqueName("kept");
  UseDevice(options);
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(server), "");
  std::vector<int16_t> tone = Tone(700, 0.2);
  Sound sound(tone);
  ASSERT_TRUE(PlayToCompletion(sound).has_value());
  EXPECT_EQ(device_->OpenStreams(), 0);
  ASSERT_TRUE(AwaitKeptStream(*device_)) << "no stream was kept after the grace time";
  // The two counts differ on purpose: the handle was closed, so OpenStreams is 0, while the server
  // still holds the kept stream for the next sound.
  EXPECT_EQ(device_->ServerStreams(), 1);
  recorder.AwaitQuiet(300);
  recorder.Stop();
  Match m = FindSound(recorder.Samples(), 0, tone);
  EXPECT_TRUE(m.exact) << "cut at frame " << m.mismatchAt;

  std::vector<ServerInput> inputs = InputsOf(server, options.applicationName);
  ASSERT_EQ(inputs.size(), 1u) << "the server should hold exactly the kept stream";
  EXPECT_TRUE(inputs[0].corked) << "the kept stream is not corked";
  // With the recorder gone, nothing uses the sink: it idles (and a server that
  // suspends idle sinks may suspend it).
  EXPECT_NE(SinkState(server), "RUNNING");
  // Without this check a failed pactl or a missing sink would pass the one before, since "" is not
  // RUNNING either.
  EXPECT_NE(SinkState(server), "");
}

// The next announcement plays on the kept stream, whole from its first frame, and
// joins as before; the server's stream is the same one.
TEST_F(DeviceTest, NextAnnouncementPlaysWholeOnTheKeptStream) {
  REQUIRE_TEST_SERVER();
  const std::string server = std::getenv("PULSE_SERVER");
  PulseWaveDevice::Options options;
  options.applicationName = UniqueName("reuse");
  ASSERT_TRUE(UseDeviceWithKeptStream(options));
  std::vector<ServerInput> before = InputsOf(server, options.applicationName);
  ASSERT_EQ(before.size(), 1u);

  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(server), "");
  std::vector<std::vector<int16_t>> tones = {Tone(470, 0.25), Tone(820, 0.04), Tone(560, 0.3)};
  std::vector<Sound> sounds;
  for (auto& t : tones) sounds.emplace_back(t);
  PlayLikeTheProgram(sounds);
  std::vector<ServerInput> during = InputsOf(server, options.applicationName);
  recorder.AwaitQuiet(300);
  recorder.Stop();
  std::vector<int16_t> rec = recorder.Samples();
  size_t from = 0;
  for (size_t i = 0; i < tones.size(); ++i) {
    Match m = FindSound(rec, from, tones[i]);
    ASSERT_TRUE(m.found) << "sound " << i << " is missing";
    ASSERT_TRUE(m.exact) << "sound " << i << " lacks or changed its frame " << m.mismatchAt;
    EXPECT_EQ(m.insertedFrames, 0u) << "silence inside sound " << i;
    if (i > 0) {
      EXPECT_LE(FramesToMs(m.start - from), 30.0) << "gap before sound " << i;
    }
    from = m.end;
  }
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].index, before[0].index) << "a new server stream was made";
  EXPECT_FALSE(during[0].corked) << "the stream playing is corked";
}

// The start-up word's format told ahead: the stream is made as soon as the server is
// reached, before any Open, and the sound's Open plays on it, whole; one the sound
// never comes for ends up kept, corked, as a played one does.
TEST_F(DeviceTest, ExpectedSoundPlaysWholeOnTheStreamMadeAhead) {
  REQUIRE_TEST_SERVER();
  const std::string server = std::getenv("PULSE_SERVER");
  PulseWaveDevice::Options options;
  options.applicationName = UniqueName("ahead");
  options.connectAtStart = true;
  UseDevice(options);
  std::vector<int16_t> tone = Tone(530, 0.3);
  Sound sound(tone);
  device_->ExpectSound(sound.format, 100);
  std::vector<ServerInput> ahead;
  for (auto until = Clock::now() + 3s; ahead.empty() && Clock::now() < until; std::this_thread::sleep_for(5ms))
    ahead = InputsOf(server, options.applicationName);
  ASSERT_EQ(ahead.size(), 1u) << "no stream was made for the expected sound";
  EXPECT_EQ(device_->OpenStreams(), 0);

  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(server), "");
  ASSERT_TRUE(PlayToCompletion(sound).has_value());
  EXPECT_EQ(sound.header.dwFlags & WHDR_NOTPLAYED, 0u);
  std::vector<ServerInput> after = InputsOf(server, options.applicationName);
  recorder.AwaitQuiet(300);
  recorder.Stop();
  Match m = FindSound(recorder.Samples(), 0, tone);
  EXPECT_TRUE(m.exact) << "differs from frame " << m.mismatchAt;
  EXPECT_EQ(m.insertedFrames, 0u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].index, ahead[0].index) << "the sound was not played on the stream made ahead";

  // Another sound expected, in a format no Open asks for: its stream is kept.
  device_->ExpectSound(Format(16, 1, 8000), 50);
  EXPECT_TRUE(AwaitKeptStream(*device_));
  std::vector<ServerInput> kept = InputsOf(server, options.applicationName);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].index, ahead[0].index);
  EXPECT_TRUE(kept[0].corked);
}

// The grace time runs from the handle's Close, also when the handle stayed open a
// while after its sound completed: the stream waits, uncorked, for a next sound, and
// is kept only once the grace time has passed.
TEST_F(DeviceTest, HandleClosedLateStillWaitsItsWholeGraceTime) {
  REQUIRE_TEST_SERVER();
  const std::string server = std::getenv("PULSE_SERVER");
  PulseWaveDevice::Options options;
  options.applicationName = UniqueName("late-close");
  options.graceMs = 1500;
  UseDevice(options);
  PulseWaveDevice& d = *device_;
  Sound first(Tone(640, 0.1));
  HWAVEOUT h = nullptr;
  ASSERT_EQ(d.Open(&h, first.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(d.Prepare(h, &first.header), MMSYSERR_NOERROR);
  ASSERT_EQ(d.Write(h, &first.header), MMSYSERR_NOERROR);
  ASSERT_TRUE(NextNotice(5000).has_value());
  std::this_thread::sleep_for(1000ms);
  ASSERT_EQ(d.Unprepare(h, &first.header), MMSYSERR_NOERROR);
  ASSERT_EQ(d.Close(h), MMSYSERR_NOERROR);
  // 2 s after the completion, 1 s after the Close: still waiting for a next sound.
  std::this_thread::sleep_for(1000ms);
  EXPECT_FALSE(d.StreamKept()) << "the grace time was counted from the completion, not from the Close";
  std::vector<ServerInput> waiting = InputsOf(server, options.applicationName);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_FALSE(waiting[0].corked) << "the stream was corked within its grace time";
  ASSERT_TRUE(AwaitKeptStream(d)) << "no stream was kept after the grace time";
}

TEST_F(DeviceTest, SoundsQueuedOnOneHandlePlayInOrderWithOneNoticeEach) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(std::getenv("PULSE_SERVER")), "");
  std::vector<int16_t> a = Tone(350, 0.15), b = Tone(450, 0.1);
  Sound first(a), second(b);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(device_->Open(&h, first.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &first.header), MMSYSERR_NOERROR);
  // Both headers are prepared before the first is written, so that the second write follows at
  // once and finds the first sound still playing.
  ASSERT_EQ(device_->Prepare(h, &second.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &first.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &second.header), MMSYSERR_NOERROR);
  std::optional<Notice> n1 = NextNotice(3000), n2 = NextNotice(3000);
  ASSERT_TRUE(n1 && n2);
  // The notices must come in the order of the writes. As both carry the same handle, only the
  // header's address tells them apart.
  EXPECT_EQ(n1->lParam, reinterpret_cast<LPARAM>(&first.header));
  EXPECT_EQ(n2->lParam, reinterpret_cast<LPARAM>(&second.header));
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
  recorder.AwaitQuiet(300);
  recorder.Stop();
  std::vector<int16_t> rec = recorder.Samples();
  Match ma = FindSound(rec, 0, a);
  ASSERT_TRUE(ma.exact);
  // The search starts where the first sound ended, so a match also proves that the second was not
  // mixed into it.
  Match mb = FindSound(rec, ma.end, b);
  ASSERT_TRUE(mb.exact);
  EXPECT_LE(FramesToMs(mb.start - ma.end), 2.0) << "one stream plays its buffers without a gap";
}

TEST_F(DeviceTest, ChangeOfFormatStartsTheNextSoundAfterThePreviousOne) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(std::getenv("PULSE_SERVER")), "");
  std::vector<int16_t> a = Tone(440, 0.3);
  Sound first(a);
  // The second sound is mono at half the rate: a stream of its own, resampled.
  std::vector<int16_t> stereo = Tone(330, 0.25);
  std::vector<char> mono;
  // Four samples are two stereo frames, and of these only the first left sample is kept. That
  // halves the rate and drops a channel but leaves the length: a quarter second at kRate stays a
  // quarter second at half of it.
  for (size_t i = 0; i < stereo.size(); i += 4) {
    int16_t v = stereo[i];
    // The low byte goes first, as 16-bit PCM in a wave has it: 0x1234 becomes 0x34, 0x12.
    mono.push_back(static_cast<char>(v & 0xFF));
    mono.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  Sound second(mono, Format(16, 1, kRate / 2));
  ASSERT_TRUE(PlayToCompletion(first).has_value());
  ASSERT_TRUE(PlayToCompletion(second).has_value());
  recorder.AwaitQuiet(300);
  recorder.Stop();
  std::vector<int16_t> rec = recorder.Samples();
  // The first sound is exact, so the second did not overlap it.
  Match ma = FindSound(rec, 0, a);
  ASSERT_TRUE(ma.exact) << "differs from frame " << ma.mismatchAt;
  size_t end = ma.end;
  // The resampled sound cannot be compared sample by sample with its source, so only its start and
  // its length are measured.
  size_t next = FirstSound(rec, end);
  double gapMs = FramesToMs(next - end);
  double heardMs = FramesToMs(SoundingFrames(rec, next));
  std::printf("format change: gap %.1f ms, second sound %.1f ms\n", gapMs, heardMs);
  EXPECT_LT(gapMs, 100.0);
  // The tone lasts 250 ms. Resampling can blur its edges a little, hence the 5 ms either way.
  EXPECT_NEAR(heardMs, 250.0, 5.0);
}

// Context switches of the device's own thread, or -1 when it is not found.
long DeviceThreadSwitches() {
  // Each entry is a thread of this process, and the device's is recognised by its name. A thread
  // may end between the listing and the opening of its file; it is then passed over.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    FILE* comm = std::fopen((task.path() / "comm").c_str(), "r");
    if (!comm) continue;
    char name[32] = {};
    // rfind from position 0 can only match at the start, so this is a test for a prefix. The file
    // ends its name with a line break, which an exact comparison would trip over.
    bool isDevice = std::fgets(name, sizeof name, comm) && std::string(name).rfind("hh-sound", 0) == 0;
    std::fclose(comm);
    if (!isDevice) continue;
    FILE* status = std::fopen((task.path() / "status").c_str(), "r");
    if (!status) return -1;
    long total = 0, value = 0;
    char line[256];
    // Adds up both kinds of switches: 40 voluntary and 2 involuntary ones give 42. sscanf compares
    // from the start of the line, so the first pattern does not also take the line that begins
    // with "non".
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &value) == 1 ||
          std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &value) == 1)
        total += value;
    std::fclose(status);
    return total;
  }
  return -1;
}

// Its kept stream corked, the idle device's thread sleeps: no timing updates, no
// requests for data.
TEST_F(DeviceTest, IdleDeviceWakesNothing) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  Sound sound(Tone(640, 0.1));
  ASSERT_TRUE(PlayToCompletion(sound).has_value());
  ASSERT_TRUE(AwaitKeptStream(*device_));
  // What the server still had to say about the corking has arrived.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(device_->Connected()) << "the connection stays for the next sound";
  long before = DeviceThreadSwitches();
  // The count is -1 when the thread was not found. Without this check the difference below could
  // be 0 and pass with nothing measured.
  ASSERT_GE(before, 0) << "the device's thread was not found";
  std::this_thread::sleep_for(1500ms);
  // One switch is allowed for a stray wake-up. A timer that fires a few times a second would add
  // several in the 1.5 s and fail.
  EXPECT_LE(DeviceThreadSwitches() - before, 1) << "the idle device's thread woke up";
}

// Waits up to `ms` for the device's stream to be ready (or, with `ready` false, no
// longer ready and kept corked).
bool AwaitReadiness(const PulseWaveDevice& device, bool ready, int ms) {
  auto reached = [&] { return ready ? device.StreamReady() : !device.StreamReady() && device.StreamKept(); };
  for (auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until;
       std::this_thread::sleep_for(5ms))
    if (reached()) return true;
  return reached();
}

// Made ready, the kept stream runs on the server, empty; the next sound plays whole on
// it; after the cool-down it is corked again and the device's thread sleeps.
TEST_F(DeviceTest, ReadyDeviceRunsItsKeptStreamUntilTheCoolDown) {
  REQUIRE_TEST_SERVER();
  const std::string server = std::getenv("PULSE_SERVER");
  PulseWaveDevice::Options options;
  options.applicationName = UniqueName("ready");
  ASSERT_TRUE(UseDeviceWithKeptStream(options));
  EXPECT_FALSE(device_->StreamReady());

  device_->Ready(true);
  ASSERT_TRUE(AwaitReadiness(*device_, true, 1000));
  std::vector<ServerInput> ready = InputsOf(server, options.applicationName);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_FALSE(ready[0].corked) << "the ready stream is still corked";

  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(server), "");
  std::vector<int16_t> tone = Tone(520, 0.2);
  Sound sound(tone);
  ASSERT_TRUE(PlayToCompletion(sound).has_value());
  recorder.AwaitQuiet(300);
  recorder.Stop();
  Match m = FindSound(recorder.Samples(), 0, tone);
  EXPECT_TRUE(m.exact) << "cut at frame " << m.mismatchAt;
  std::vector<ServerInput> after = InputsOf(server, options.applicationName);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].index, ready[0].index) << "a new server stream was made";
  // The grace time is over and the device is still ready: the stream goes on running.
  EXPECT_TRUE(AwaitReadiness(*device_, true, 1000));

  device_->Ready(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(kReadyCoolMs / 2));
  EXPECT_TRUE(device_->StreamReady()) << "cooled down before its time";
  ASSERT_TRUE(AwaitReadiness(*device_, false, static_cast<int>(kReadyCoolMs) + 3000));
  std::vector<ServerInput> cooled = InputsOf(server, options.applicationName);
  ASSERT_EQ(cooled.size(), 1u);
  EXPECT_TRUE(cooled[0].corked) << "the cooled stream is not corked";
  std::this_thread::sleep_for(200ms);
  long before = DeviceThreadSwitches();
  std::this_thread::sleep_for(1500ms);
  EXPECT_LE(DeviceThreadSwitches() - before, 1) << "the cooled device's thread woke up";
}

// A sound written to a ready stream is reported played only near its end, however
// long the stream waited empty: the server does not move through an empty stream,
// so a completion may not be reckoned from the time the stream was started.
TEST_F(DeviceTest, ASoundOnAReadyStreamCompletesNearItsEndAfterAnyWait) {
  REQUIRE_TEST_SERVER();
  for (int waitMs : {0, 1000}) {
    SCOPED_TRACE("ready for " + std::to_string(waitMs) + " ms before the sound");
    PulseWaveDevice::Options options;
    options.applicationName = UniqueName("ready-completes");
    ASSERT_TRUE(UseDeviceWithKeptStream(options));
    device_->Ready(true);
    ASSERT_TRUE(AwaitReadiness(*device_, true, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));

    Sound sound(Tone(520, 0.5));
    const auto written = Clock::now();
    std::optional<Clock::time_point> done = PlayToCompletion(sound);
    ASSERT_TRUE(done.has_value());
    // Reported at most twice the 20 ms lead before its end; a busy machine makes it
    // later, never sooner.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(*done - written).count(), 500 - 2 * 20 - 10);
    device_->Ready(false);
  }
}

// A sound due later readies the kept stream only shortly before it.
TEST_F(DeviceTest, SoundDueLaterReadiesTheStreamShortlyBefore) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(UseDeviceWithKeptStream());
  device_->ReadyAhead(kReadyAheadMs + 1500);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(device_->StreamReady()) << "ready long before the sound";
  EXPECT_TRUE(AwaitReadiness(*device_, true, 3000));
}

TEST_F(DeviceTest, HandleAfterResetPlaysAgain) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  Sound longSound(Tone(360, 2.0)), shortSound(Tone(720, 0.1));
  HWAVEOUT h = nullptr;
  ASSERT_EQ(device_->Open(&h, longSound.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &longSound.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &longSound.header), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(100ms);
  // The long sound is stopped but its handle stays open; the short one then goes through the same
  // handle without a new Open.
  ASSERT_EQ(device_->Reset(h), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &shortSound.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &shortSound.header), MMSYSERR_NOERROR);
  // Only the first notice is looked at. One posted for the long sound would have been queued
  // earlier and would show up here with the wrong header.
  std::optional<Notice> n = NextNotice(2000);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->lParam, reinterpret_cast<LPARAM>(&shortSound.header)) << "nothing is posted for the reset sound";
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
}

// --- Headers and handles ---------------------------------------------------------

TEST_F(DeviceTest, HeaderAndHandleRules) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  PulseWaveDevice& d = *device_;
  Sound sound(Tone(600, 0.3));
  HWAVEOUT h = nullptr;
  // An address that no Open has returned. The device has to refuse it by looking it up, not by
  // reading what it points to.
  HWAVEOUT bogus = reinterpret_cast<HWAVEOUT>(uintptr_t{0xdead0});
  ASSERT_EQ(d.Open(&h, sound.format, nullptr), MMSYSERR_NOERROR);
  EXPECT_EQ(d.OpenStreams(), 1);
  // The order of the calls matters from here on: first an unprepared header, then a prepared one,
  // then one in the queue. The sound lasts 0.3 s so that it is still playing during the refused
  // calls that follow.
  EXPECT_EQ(d.Write(h, &sound.header), WAVERR_UNPREPARED);
  EXPECT_EQ(d.Prepare(bogus, &sound.header), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(d.Prepare(h, nullptr), MMSYSERR_INVALPARAM);
  ASSERT_EQ(d.Prepare(h, &sound.header), MMSYSERR_NOERROR);
  EXPECT_TRUE(sound.header.dwFlags & WHDR_PREPARED);
  ASSERT_EQ(d.Write(h, &sound.header), MMSYSERR_NOERROR);
  EXPECT_TRUE(sound.header.dwFlags & WHDR_INQUEUE);
  // While the header is in the queue it can be neither written again nor unprepared, and its
  // handle cannot be closed. The refused calls must leave the sound alone, which the notice
  // awaited below confirms.
  EXPECT_EQ(d.Write(h, &sound.header), WAVERR_STILLPLAYING);
  EXPECT_EQ(d.Unprepare(h, &sound.header), WAVERR_STILLPLAYING);
  EXPECT_EQ(d.Close(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(d.Write(bogus, &sound.header), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(d.Reset(bogus), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(d.Close(bogus), MMSYSERR_INVALHANDLE);
  std::optional<Notice> n = NextNotice(3000);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(d.Unprepare(h, &sound.header), MMSYSERR_NOERROR);
  EXPECT_FALSE(sound.header.dwFlags & WHDR_PREPARED);
  EXPECT_EQ(d.Close(h), MMSYSERR_NOERROR);
  // A closed handle gets the same answer as an invented one, so closing twice is an error the
  // caller is told about.
  EXPECT_EQ(d.Close(h), MMSYSERR_INVALHANDLE) << "a closed handle is gone";
  EXPECT_EQ(d.OpenStreams(), 0);
}

TEST_F(DeviceTest, BufferWithoutAWholeFrameCompletesAtOnce) {
  REQUIRE_TEST_SERVER();
  UseDevice();
  // A frame of 16-bit stereo has 4 bytes, so neither 0 nor 3 bytes hold a whole one and there is
  // nothing to play. The caller must still get its notice, or it would wait forever. The buffer
  // behind the header has 8 bytes, more than either length.
  for (DWORD length : {DWORD{0}, DWORD{3}}) {
    Sound sound(std::vector<char>(8, 1), Format(16, 2, kRate));
    sound.header.dwBufferLength = length;
    Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> done = PlayToCompletion(sound, 1000);
    ASSERT_TRUE(done.has_value()) << "length " << length;
    EXPECT_LT(Ms(*done - start), 100.0) << "length " << length;
  }
}

// --- No server, a dying server, a hanging server ------------------------------------

TEST_F(DeviceTest, NoServerFailsFastAndCleanly) {
  PulseWaveDevice::Options options;
  options.server = "unix:/nonexistent/hh-no-server/native";
  UseDevice(options);
  PCMWAVEFORMAT f = Format(16, 2, kRate);
  Clock::time_point start = Clock::now();
  // The format is fine; it is the open that finds no server.
  EXPECT_EQ(device_->Query(f), MMSYSERR_NOERROR);
  HWAVEOUT h = nullptr;
  // Twenty attempts have to fit into the one second checked below, which leaves 50 ms for each on
  // average.
  for (int word = 0; word < 20; ++word) EXPECT_EQ(device_->Open(&h, f, nullptr), MMSYSERR_NODRIVER);
  EXPECT_LT(Ms(Clock::now() - start), 1000.0);
  // A failed Open leaves the caller's handle as it was, so the null from above must still be
  // there.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(device_->Problem(), "no sound server was reached; tried unix:/nonexistent/hh-no-server/native");
  EXPECT_EQ(device_->OpenStreams(), 0);
  EXPECT_EQ(device_->ServerStreams(), 0);
  EXPECT_EQ(device_->Query(Format(12, 2, kRate)), WAVERR_BADFORMAT) << "a bad format is still told as such";
}

// A socket that accepts connections and never answers, like a server that hangs.
class SilentSocket {
 public:
  SilentSocket() {
    // mkdtemp writes the name it chose over the six X, so this has to be an array of its own and
    // not a pointer to a literal.
    char pattern[] = "/tmp/hh-silent.XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    path_ = dir_ + "/native";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    // Listening is enough, accept is not called: the kernel completes a connection as soon as it
    // is in the queue. The client therefore connects without trouble and then waits for an answer.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SilentSocket() {
    if (fd_ >= 0) close(fd_);
    // The folder is removed together with the socket's file. Errors go into this variable because
    // the other form of remove_all throws, and an exception leaving a destructor ends the program.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  bool ok() const { return fd_ >= 0; }
  std::string Address() const { return "unix:" + path_; }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

TEST_F(DeviceTest, ServerThatNeverAnswersTimesOutOnceThenFailsAtOnce) {
  SilentSocket silent;
  ASSERT_TRUE(silent.ok());
  PulseWaveDevice::Options options;
  options.server = silent.Address();
  UseDevice(options);
  PCMWAVEFORMAT f = Format(16, 2, kRate);
  Clock::time_point start = Clock::now();
  HWAVEOUT h = nullptr;
  EXPECT_EQ(device_->Open(&h, f, nullptr), MMSYSERR_NODRIVER);
  double firstMs = Ms(Clock::now() - start);
  // The first call has to wait out the whole time-out, which shows that the connection was made
  // and went unanswered and was not refused. The 20 ms allow for rounding in the timers.
  EXPECT_GE(firstMs, options.connectTimeoutMs - 20.0);
  EXPECT_LT(firstMs, 1000.0);
  start = Clock::now();
  for (int word = 0; word < 10; ++word) EXPECT_EQ(device_->Open(&h, f, nullptr), MMSYSERR_NODRIVER);
  EXPECT_EQ(device_->Problem(), "no sound server was reached: " + silent.Address() + " did not answer within " +
                                    std::to_string(options.connectTimeoutMs) + " ms");
  // Each call that tried the server again would wait out its connection time-out.
  EXPECT_LT(Ms(Clock::now() - start), options.connectTimeoutMs / 2.0) << "the failure is remembered for a while";
}

TEST_F(DeviceTest, ServerKilledMidSoundCompletesThenComesBack) {
  PrivateServer server;
  ASSERT_TRUE(server.Start());
  PulseWaveDevice::Options options;
  options.server = server.Address();
  // Shortened so that the test need not wait long before the device may try the server again.
  options.retryIntervalMs = 300;
  UseDevice(options);
  Sound longSound(Tone(400, 3.0));
  HWAVEOUT h = nullptr;
  ASSERT_EQ(device_->Open(&h, longSound.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &longSound.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &longSound.header), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(300ms);
  Clock::time_point killed = Clock::now();
  ASSERT_TRUE(server.Kill());
  std::optional<Notice> n = NextNotice(2000);
  ASSERT_TRUE(n.has_value()) << "no completion after the server died";
  EXPECT_EQ(n->lParam, reinterpret_cast<LPARAM>(&longSound.header));
  // The notice must follow the server's end and not the sound's: at this point more than two
  // seconds of the tone would still be to come.
  EXPECT_LT(Ms(n->at - killed), 500.0);
  EXPECT_NE(longSound.header.dwFlags & WHDR_NOTPLAYED, 0u) << "the rest of the sound was not heard";
  EXPECT_NE(device_->Problem().find("was lost during the sound"), std::string::npos) << device_->Problem();
  EXPECT_EQ(device_->Unprepare(h, &longSound.header), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
  EXPECT_FALSE(device_->Connected());

  // The next words fail fast while the server is away.
  Clock::time_point start = Clock::now();
  // Any error will do here; what counts is that the five calls together stay below a second and
  // that none waits for the server to return.
  for (int word = 0; word < 5; ++word) EXPECT_NE(device_->Open(&h, longSound.format, nullptr), MMSYSERR_NOERROR);
  EXPECT_LT(Ms(Clock::now() - start), 1000.0);

  // Back again: after the retry interval the device connects anew and plays.
  ASSERT_TRUE(server.Start());
  // The last failure may still be remembered, so the pause is a little longer than the retry
  // interval, 350 ms in all.
  std::this_thread::sleep_for(std::chrono::milliseconds(options.retryIntervalMs + 50));
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(server.Address()), "");
  std::vector<int16_t> tone = Tone(620, 0.2);
  Sound again(tone);
  ASSERT_TRUE(PlayToCompletion(again).has_value());
  recorder.AwaitQuiet(300);
  recorder.Stop();
  Match m = FindSound(recorder.Samples(), 0, tone);
  EXPECT_TRUE(m.exact) << "differs from frame " << m.mismatchAt;
}

TEST_F(DeviceTest, NoServerAtFirstThenOneAppears) {
  PrivateServer server;  // not started yet
  PulseWaveDevice::Options options;
  options.server = server.Address();
  options.retryIntervalMs = 300;
  UseDevice(options);
  PCMWAVEFORMAT f = Format(16, 2, kRate);
  HWAVEOUT h = nullptr;
  // This failure starts the retry interval. Without the pause below, the next Open could still
  // answer from memory although the server is there by then.
  EXPECT_EQ(device_->Open(&h, f, nullptr), MMSYSERR_NODRIVER);
  ASSERT_TRUE(server.Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(options.retryIntervalMs + 50));
  Sound sound(Tone(520, 0.1));
  EXPECT_TRUE(PlayToCompletion(sound).has_value());
}

// A server whose queue of new connections is full (it was too busy to take them)
// refuses the next one; the device tries again within its connection time-out and
// plays, where it used to give up at once.
TEST_F(DeviceTest, ServerThatRefusesForAMomentIsReachedAllTheSame) {
  PrivateServer server;
  ASSERT_TRUE(server.Start());
  const std::string path = server.Address().substr(std::strlen("unix:"));
  // A stopped process still owns its listening socket, so the kernel goes on queueing connections
  // for it until there is no more room.
  ASSERT_TRUE(server.Signal(SIGSTOP));
  // Connections the stopped server cannot take, until the kernel refuses the next one.
  std::vector<int> queued;
  bool full = false;
  while (!full && queued.size() < 64) {
    // Without SOCK_NONBLOCK the connect that finds the queue full would wait for the stopped
    // server; with it, connect fails at once with EAGAIN. The limit of 64 ends the loop should the
    // queue turn out to be longer.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      queued.push_back(fd);
    } else {
      // errno is read before close, which may overwrite it.
      full = errno == EAGAIN;
      close(fd);
    }
  }
  ASSERT_TRUE(full) << "the server's queue of connections never filled";
  // Wakes the server 150 ms later, while the device is already trying to connect. It needs a
  // thread of its own because the play below blocks this one.
  std::thread resume([&server] {
    std::this_thread::sleep_for(150ms);
    server.Signal(SIGCONT);
  });

  PulseWaveDevice::Options options;
  options.server = server.Address();
  options.connectTimeoutMs = 3000;  // room for a busy machine to run the resumed server
  UseDevice(options);
  Sound sound(Tone(530, 0.1));
  std::optional<Clock::time_point> done = PlayToCompletion(sound);
  // Joined before the results are checked: a thread still joinable when its object is destroyed
  // ends the whole program.
  resume.join();
  EXPECT_TRUE(done.has_value()) << device_->Problem();
  EXPECT_EQ(device_->Problem(), "");
  for (int fd : queued) close(fd);
}

TEST_F(DeviceTest, ServerThatHangsMidSoundStillCompletes) {
  PrivateServer server;
  ASSERT_TRUE(server.Start());
  PulseWaveDevice::Options options;
  options.server = server.Address();
  options.stallMs = 500;
  UseDevice(options);
  Sound longSound(Tone(450, 3.0));
  HWAVEOUT h = nullptr;
  ASSERT_EQ(device_->Open(&h, longSound.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &longSound.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &longSound.header), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(200ms);
  Clock::time_point stopped = Clock::now();
  ASSERT_TRUE(server.Signal(SIGSTOP));
  std::optional<Notice> n = NextNotice(3000);
  ASSERT_TRUE(n.has_value()) << "no completion while the server hangs";
  // The device may notice the stall only after its buffer has had time to run down, so the limit
  // is the stall time plus the buffer plus 300 ms for the machine.
  EXPECT_LT(Ms(n->at - stopped), options.stallMs + options.bufferMs + 300.0);
  EXPECT_NE(longSound.header.dwFlags & WHDR_NOTPLAYED, 0u) << "a sound the server stopped taking was not heard";
  EXPECT_NE(device_->Problem().find("took no samples for 500 ms"), std::string::npos) << device_->Problem();
  EXPECT_EQ(device_->Unprepare(h, &longSound.header), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
  // The next word gives up within the connection time-outs, the ones after it at once.
  Clock::time_point start = Clock::now();
  EXPECT_NE(device_->Open(&h, longSound.format, nullptr), MMSYSERR_NOERROR);
  // Twice the time-out, because this call may wait for the server in two steps. The five calls
  // after it must stay below half of one time-out together, so none of them can have waited again.
  EXPECT_LT(Ms(Clock::now() - start), 2.0 * options.connectTimeoutMs + 200.0);
  start = Clock::now();
  for (int word = 0; word < 5; ++word) EXPECT_NE(device_->Open(&h, longSound.format, nullptr), MMSYSERR_NOERROR);
  EXPECT_LT(Ms(Clock::now() - start), options.connectTimeoutMs / 2.0);
  // Lets the server run again before the test ends, since a stopped process does not act on an
  // ordinary request to quit until it is continued.
  server.Signal(SIGCONT);
}

// A server that ends while a stream is kept: the device notices it while idle, and the
// next sound connects anew and is heard whole.
TEST_F(DeviceTest, ServerKilledWhileAStreamIsKeptIsReachedAnew) {
  PrivateServer server;
  ASSERT_TRUE(server.Start());
  PulseWaveDevice::Options options;
  options.server = server.Address();
  UseDevice(options);
  Sound first(Tone(480, 0.1));
  ASSERT_TRUE(PlayToCompletion(first).has_value());
  ASSERT_TRUE(AwaitKeptStream(*device_));
  ASSERT_TRUE(server.Kill());
  bool noticed = false;
  // Only the state is asked for in this loop and no sound is started, so the device must learn of
  // the server's end from the connection alone.
  for (auto until = Clock::now() + 3s; !noticed && Clock::now() < until; std::this_thread::sleep_for(5ms))
    noticed = !device_->Connected() && device_->ServerStreams() == 0;
  EXPECT_TRUE(noticed) << "the kept stream of the ended server is still held";
  ASSERT_TRUE(server.Start());
  MonitorRecorder recorder;
  ASSERT_EQ(recorder.Start(server.Address()), "");
  std::vector<int16_t> tone = Tone(590, 0.2);
  Sound again(tone);
  ASSERT_TRUE(PlayToCompletion(again).has_value()) << device_->Problem();
  EXPECT_EQ(again.header.dwFlags & WHDR_NOTPLAYED, 0u);
  recorder.AwaitQuiet(300);
  recorder.Stop();
  Match m = FindSound(recorder.Samples(), 0, tone);
  EXPECT_TRUE(m.exact) << "differs from frame " << m.mismatchAt;
}

// A server that hangs while a stream is kept: the next sound, started on the kept
// stream without a round trip, still completes unheard with the reason told, and
// the one after it gives up within the connection time-outs.
TEST_F(DeviceTest, ServerThatHangsWhileAStreamIsKeptFailsTheNextSoundClearly) {
  PrivateServer server;
  ASSERT_TRUE(server.Start());
  PulseWaveDevice::Options options;
  options.server = server.Address();
  options.stallMs = 500;
  UseDevice(options);
  Sound first(Tone(520, 0.1));
  ASSERT_TRUE(PlayToCompletion(first).has_value());
  ASSERT_TRUE(AwaitKeptStream(*device_));
  ASSERT_TRUE(server.Signal(SIGSTOP));
  Sound next(Tone(450, 1.0));
  HWAVEOUT h = nullptr;
  // Open succeeds although the server is stopped, because the kept stream is taken without asking
  // it. The failure can therefore show only later, in the notice and in Problem.
  ASSERT_EQ(device_->Open(&h, next.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &next.header), MMSYSERR_NOERROR);
  // The stall is measured from here, since before the write the device has nothing it could fail
  // to deliver.
  Clock::time_point written = Clock::now();
  ASSERT_EQ(device_->Write(h, &next.header), MMSYSERR_NOERROR);
  std::optional<Notice> n = NextNotice(5000);
  ASSERT_TRUE(n.has_value()) << "no completion while the server hangs";
  EXPECT_LT(Ms(n->at - written), options.stallMs + options.bufferMs + 1000.0);
  EXPECT_NE(next.header.dwFlags & WHDR_NOTPLAYED, 0u) << "a sound the server never took counts as heard";
  EXPECT_NE(device_->Problem().find("took no samples for 500 ms"), std::string::npos) << device_->Problem();
  EXPECT_EQ(device_->Unprepare(h, &next.header), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
  Clock::time_point start = Clock::now();
  EXPECT_NE(device_->Open(&h, next.format, nullptr), MMSYSERR_NOERROR);
  EXPECT_LT(Ms(Clock::now() - start), 2.0 * options.connectTimeoutMs + 500.0);
  server.Signal(SIGCONT);
}

// A server that hangs after the connection is up: Open does not wait for it to set a
// new stream up, so it succeeds; the sound written then ends unheard with the reason
// told, and the next sound connects afresh (and gives up, the server still hanging).
TEST_F(DeviceTest, StreamTheServerNeverSetsUpEndsItsSoundUnheard) {
  PrivateServer server;
  ASSERT_TRUE(server.Start());
  PulseWaveDevice::Options options;
  options.server = server.Address();
  UseDevice(options);
  EXPECT_FALSE(device_->PhoneCallActive());  // connects, and waits for the first list
  ASSERT_TRUE(device_->Connected());
  ASSERT_TRUE(server.Signal(SIGSTOP));
  Sound sound(Tone(470, 0.5));
  HWAVEOUT h = nullptr;
  ASSERT_EQ(device_->Open(&h, sound.format, nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Prepare(h, &sound.header), MMSYSERR_NOERROR);
  ASSERT_EQ(device_->Write(h, &sound.header), MMSYSERR_NOERROR);
  std::optional<Notice> n = NextNotice(5000);
  ASSERT_TRUE(n.has_value()) << "no completion while the server hangs";
  EXPECT_NE(sound.header.dwFlags & WHDR_NOTPLAYED, 0u) << "a sound on a stream never set up counts as heard";
  EXPECT_NE(device_->Problem().find("set up no stream in time"), std::string::npos) << device_->Problem();
  EXPECT_EQ(device_->Unprepare(h, &sound.header), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->Close(h), MMSYSERR_NOERROR);
  EXPECT_EQ(device_->ServerStreams(), 0);
  EXPECT_NE(device_->Open(&h, sound.format, nullptr), MMSYSERR_NOERROR) << "the hanging connection was used again";
  server.Signal(SIGCONT);
}

}  // namespace

namespace {

// The percent of a desktop volume slider maps onto the server's cubic scale: 50 is
// -18 dB, the same as pa_sw_volume_from_linear of (p/100)^3, and 100 is the norm.
TEST(PulseVolume, FollowsTheDesktopSlidersScale) {
  EXPECT_EQ(PulseVolumeFromPercent(100), PA_VOLUME_NORM);
  EXPECT_EQ(PulseVolumeFromPercent(0), PA_VOLUME_MUTED);
  // Half the slider is a linear factor of 0.5 cubed, which is 0.125, and 20 times its decimal
  // logarithm is -18.06 dB.
  EXPECT_NEAR(pa_sw_volume_to_dB(PulseVolumeFromPercent(50)), -18.06, 0.05);
  for (unsigned percent : {10u, 25u, 50u, 75u, 99u}) {
    double linear = percent / 100.0;
    // Volumes are whole numbers with PA_VOLUME_NORM at 65536, so 50 percent is about 32768. The
    // tolerance of 2 covers the rounding on both ways of getting there.
    EXPECT_NEAR(static_cast<double>(PulseVolumeFromPercent(percent)),
                static_cast<double>(pa_sw_volume_from_linear(linear * linear * linear)), 2.0)
        << percent;
  }
}

// A stream of another program whose media.role is "phone" is a call; it is seen while
// it plays and gone once it has ended.
TEST_F(DeviceTest, SeesAPhoneStreamOfAnotherProgram) {
  REQUIRE_TEST_SERVER();
  if (std::system("command -v paplay >/dev/null") != 0) GTEST_SKIP() << "paplay is not installed";
  UseDevice();
  // The back end hands out its device by the general interface, which has to be cast back. The
  // cast holds because UseDevice has just installed a PulseWaveDevice.
  PulseWaveDevice& device = static_cast<PulseWaveDevice&>(CurrentBackend().Device());
  // Checked before the player starts, so that a call seen later can only be the one made here.
  EXPECT_FALSE(device.PhoneCallActive());
  std::string folder = std::filesystem::temp_directory_path() / ("hh-call-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string call = folder + "/call.wav";
  // Four seconds of silence at 8000 Hz, 16-bit mono.
  {
    std::string bytes = "RIFF";
    // Writes the lowest count bytes of the value, the low one first, as the WAV format wants its
    // numbers: 8000 is 0x1F40 and becomes 40 1F 00 00 in four bytes.
    auto put = [&bytes](uint32_t value, int count) {
      for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32_t data = 8000 * 2 * 4;
    // The first length counts what follows it: 36 bytes of headers and the samples. With 8000
    // frames of 2 bytes for 4 seconds these are 64000, so the field holds 64036.
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, one channel, 8000 frames and therefore 16000 bytes a
    // second, 2 bytes a frame, 16 bits a sample.
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    bytes += "data";
    put(data, 4);
    bytes.append(data, '\0');
    FILE* out = std::fopen(call.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  pid_t player = fork();
  if (player == 0) {
    // The role is given as a property of the stream. Should the program fail to start, the child
    // leaves by _exit and does not go on running the tests as a second process.
    execlp("paplay", "paplay", "--property=media.role=phone", call.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(player, 0);
  bool seen = false;
  // The state is polled because the player needs time to connect and the device time to hear of
  // its stream. The sound lasts longer than these 3 s, so the stream does not end before they are
  // over.
  for (auto until = Clock::now() + 3s; !seen && Clock::now() < until; std::this_thread::sleep_for(20ms))
    seen = device.PhoneCallActive();
  EXPECT_TRUE(seen) << "the phone stream was not seen within 3 s";
  int status = 0;
  // Waits until the player has finished its sound, which also keeps it from staying behind as a
  // zombie. Only then does the time for the call to disappear begin.
  waitpid(player, &status, 0);
  bool gone = false;
  for (auto until = Clock::now() + 3s; !gone && Clock::now() < until; std::this_thread::sleep_for(20ms))
    gone = !device.PhoneCallActive();
  EXPECT_TRUE(gone) << "the ended call was still seen 3 s later";
  std::filesystem::remove_all(folder);
}

}  // namespace
