// Tools of the audio tests: test tones, a recorder of the null sink's monitor, a
// private sound server, and a back end whose message loop waits for real.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/backend.h"
#include "tests/support/test_tone.h"

namespace audio_test {

using Clock = std::chrono::steady_clock;

using test_sound::kChannels;
using test_sound::kRate;
using test_sound::Tone;

PCMWAVEFORMAT Format(int bits, int channels, int rate, WORD tag = WAVE_FORMAT_PCM);

// A sound as the program hands it to the device.
struct Sound {
  PCMWAVEFORMAT format;
  std::vector<char> bytes;
  WAVEHDR header{};
  explicit Sound(const std::vector<int16_t>& frames, PCMWAVEFORMAT f = Format(16, kChannels, kRate));
  Sound(std::vector<char> raw, PCMWAVEFORMAT f);
  size_t Frames() const { return bytes.size() / format.wf.nBlockAlign; }
};

// Records the monitor of sink "hh_null" on `server` in the sink's own format, with
// the steady-clock time at which each block arrived.
// Ends a client of the library: its stream (disconnected), its context and its
// threaded main loop, each where there is one; all three are null afterwards.
void EndClient(pa_threaded_mainloop*& loop, pa_context*& context, pa_stream*& stream);

class MonitorRecorder {
 public:
  MonitorRecorder() = default;
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // Empty on success, else what failed.
  // `fragmentMs` is the size of the blocks asked for. A PipeWire graph runs all its
  // nodes in cycles no longer than the shortest block any of them asks for.
  std::string Start(const std::string& server, int fragmentMs = 5);
  void Stop();
  // The interleaved samples recorded so far.
  std::vector<int16_t> Samples() const;
  // Waits until something has been heard (at or after frame `from`) and then
  // `quietMs` of silence, or until `timeoutMs` pass; whether it came. The sink renders
  // silence all the time, so the silence shows that whatever played before it is
  // whole in the recording, however late a busy machine delivers the recorded blocks.
  bool AwaitQuiet(int quietMs, size_t from = 0, int timeoutMs = 10000) const;
  // When `frame` was rendered by the server, estimated from the earliest arrival
  // of the blocks (a block can only arrive after its frames were rendered).
  Clock::time_point TimeOfFrame(size_t frame) const;
  // When the block holding `frame` reached the recorder: later than the frame was
  // rendered by the capture latency, never earlier.
  Clock::time_point ArrivalOfFrame(size_t frame) const;

 private:
  static void OnRead(pa_stream* stream, size_t bytes, void* userdata);
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
  bool haveOffset_ = false;
  Clock::time_point frameZero_{};                               // minimum over blocks of arrival - end / rate
  std::vector<std::pair<size_t, Clock::time_point>> arrivals_;  // frame after each block, its arrival
};

// Where `sound` (interleaved stereo 16-bit, made by Tone) begins in `recording` at
// or after frame `from`, skipping silent frames, and whether all of it follows.
// Silence inside it (a buffer underrun of a busy machine) is counted, not failed:
// every sample must arrive, in order.
struct Match {
  bool found = false;         // a non-silent frame was found after `from`
  bool exact = false;         // every frame of the sound follows, in order
  size_t start = 0;           // first frame of it
  size_t end = 0;             // frame after its last one, when exact
  size_t insertedFrames = 0;  // silent frames within it
  size_t mismatchAt = 0;      // first missing or differing frame of the sound
};
Match FindSound(const std::vector<int16_t>& recording, size_t from, const std::vector<int16_t>& sound);
// Index of the first frame at or after `from` that is not silent; the frame count
// when there is none.
size_t FirstSound(const std::vector<int16_t>& recording, size_t from);
// Frames from `from` up to the last non-silent frame + 1.
size_t SoundingFrames(const std::vector<int16_t>& recording, size_t from);

// A private sound server of its own, run by scripts/pulse-server, for tests that
// stop or kill their server.
class PrivateServer {
 public:
  PrivateServer();
  ~PrivateServer();
  bool Start();  // starts (or restarts) the server with the same address
  bool Kill();   // SIGKILL, as a crash would
  bool Signal(int signal);
  std::string Address() const { return "unix:" + dir_ + "/runtime/native"; }

 private:
  std::string dir_;
};

// Runs a program with arguments (no shell); returns its exit status or -1.
int Run(const std::vector<std::string>& argv);

// A back end for the device tests: a real monotonic clock and a real wait, so that
// GetMessage blocks until the device posts a notice or a timer is due.
class WaitingBackend : public Backend {
 public:
  explicit WaitingBackend(WaveDevice* device) : device_(device) {}
  void ReadClock(ClockReading* out) override { *out = ClockReading{}; }
  int64_t MonotonicMs() override;
  void WaitForEvents(int64_t deadlineMs) override;
  void Wake() override;
  void MessageBoxOpened(MessageBoxState*) override {}
  void FileDialogOpened(FileDialogState*) override {}
  WaveDevice& Device() override { return *device_; }

 private:
  WaveDevice* device_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

// A notice taken from the message queue.
struct Notice {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Clock::time_point at;
};
// The next posted message, or nothing when `timeoutMs` pass first.
std::optional<Notice> NextNotice(int timeoutMs);

}  // namespace audio_test
