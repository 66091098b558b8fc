// Tools of the audio tests: tones, the monitor recorder, a private server, the back end.
#include "tests/support/audio_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/spawn.h"

// Lets a test play into a sound server of its own and compare what came out, sample by sample,
// with what went in. A server started through a shell script must be up before the recorder
// connects. From then on a callback on the PulseAudio loop thread appends samples and arrival
// times under a mutex, while the test thread waits for quiet, turns frame numbers into times and
// takes copies. The search functions work on such a copy, so recording can go on meanwhile.
extern char** environ;

namespace audio_test {

// The derived fields follow from the arguments: 16 bits, 2 channels and 44100 Hz give a block of 4
// bytes and 176400 bytes per second. The block size must be set first, as the byte rate is
// computed from it.
PCMWAVEFORMAT Format(int bits, int channels, int rate, WORD tag) {
  PCMWAVEFORMAT f{};
  f.wf.wFormatTag = tag;
  f.wf.nChannels = static_cast<WORD>(channels);
  f.wf.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.wf.nAvgBytesPerSec = static_cast<DWORD>(rate) * f.wf.nBlockAlign;
  f.wBitsPerSample = static_cast<WORD>(bits);
  return f;
}

// The header holds a bare pointer into bytes, so bytes must be neither resized nor freed while a
// device uses the header.
Sound::Sound(const std::vector<int16_t>& frames, PCMWAVEFORMAT f) : format(f), bytes(frames.size() * sizeof(int16_t)) {
  std::memcpy(bytes.data(), frames.data(), bytes.size());
  header.lpData = bytes.data();
  header.dwBufferLength = static_cast<DWORD>(bytes.size());
}

Sound::Sound(std::vector<char> raw, PCMWAVEFORMAT f) : format(f), bytes(std::move(raw)) {
  header.lpData = bytes.data();
  header.dwBufferLength = static_cast<DWORD>(bytes.size());
}

// --- MonitorRecorder --------------------------------------------------------

MonitorRecorder::~MonitorRecorder() { Stop(); }

// Returns an empty string on success, otherwise the reason. After a failure the loop, context and
// stream made so far stay in the members, and Stop releases them.
std::string MonitorRecorder::Start(const std::string& server, int fragmentMs) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return "no main loop";
  if (pa_threaded_mainloop_start(loop_) < 0) return "main loop did not start";
  // The callbacks run on the loop's own thread, so contexts and streams are touched only with this
  // lock held.
  pa_threaded_mainloop_lock(loop_);
  std::string error;
  // A server starved of the processor refuses new connections while its short queue of
  // them is full, at times for more than a second: the recorder, which only measures,
  // tries again for about 10 s.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      // The lock is given up for the pause so that the loop thread can go on working. Twenty
      // attempts have 19 pauses of 500 ms between them, 9.5 s in all.
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      pa_threaded_mainloop_lock(loop_);
    }
    error.clear();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "hh-audio-test-recorder");
    pa_context_set_state_callback(
        context_,
        [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = "connect: " + std::string(pa_strerror(pa_context_errno(context_)));
    }
    // The state is read before each wait, and the wait releases the lock only while it sleeps, so
    // a change signalled in between is not missed.
    while (error.empty()) {
      pa_context_state_t s = pa_context_get_state(context_);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) error = "connect: " + std::string(pa_strerror(pa_context_errno(context_)));
      else pa_threaded_mainloop_wait(loop_);
    }
    // Only a refused connection is worth another attempt; success or a different error ends the
    // loop at once. After the last attempt the refusal stays in error.
    if (error.empty() || pa_context_errno(context_) != PA_ERR_CONNECTIONREFUSED) break;
  }
  if (error.empty()) {
    pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, kChannels};
    stream_ = pa_stream_new(context_, "monitor", &sampleFormat, nullptr);
    pa_stream_set_state_callback(
        stream_,
        [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    pa_stream_set_read_callback(stream_, OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // The block size in bytes decides how often OnRead is called: 10 ms of 16-bit stereo at 48000
    // Hz would be 1920 bytes. Small blocks make the arrival times finer.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(fragmentMs) * 1000, &sampleFormat));
    if (pa_stream_connect_record(stream_, "hh_null.monitor", &attr, PA_STREAM_ADJUST_LATENCY) < 0)
      error = "record: " + std::string(pa_strerror(pa_context_errno(context_)));
    while (error.empty()) {
      pa_stream_state_t s = pa_stream_get_state(stream_);
      if (s == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(s)) error = "record: " + std::string(pa_strerror(pa_context_errno(context_)));
      else pa_threaded_mainloop_wait(loop_);
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  if (!error.empty()) return error;
  // Let the first blocks arrive, so that the recording runs before anything plays.
  auto until = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < until) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A twentieth of a second of audio is enough. If it does not come within the 2 s, Start
      // still reports success.
      if (samples_.size() >= static_cast<size_t>(kRate / 20 * kChannels)) break;
    }
    usleep(5000);
  }
  return {};
}

// Runs on the loop thread and drains all that is readable. Each block taken by peek must be
// dropped before the next peek, or the same block would be returned again.
void MonitorRecorder::OnRead(pa_stream* stream, size_t, void* userdata) {
  auto* self = static_cast<MonitorRecorder*>(userdata);
  Clock::time_point arrived = Clock::now();
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0) {
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    size_t count = bytes / sizeof(int16_t);
    size_t at = self->samples_.size();
    self->samples_.resize(at + count);
    // A hole has a length but no data. It is filled with zeros, because frame numbers stand for
    // time and leaving it out would shift everything after it.
    if (data) std::memcpy(self->samples_.data() + at, data, count * sizeof(int16_t));
    else std::fill(self->samples_.begin() + static_cast<ptrdiff_t>(at), self->samples_.end(), 0);  // a hole
    size_t endFrame = self->samples_.size() / kChannels;
    // A block can arrive late but not early, so the earliest estimate of frame zero is the best
    // one. If one second of audio is complete at 1.030 s the estimate is 0.030 s; if two seconds
    // are complete at 2.010 s it drops to 0.010 s and stays there.
    auto offset = arrived - std::chrono::nanoseconds(static_cast<int64_t>(endFrame * 1e9 / kRate));
    if (!self->haveOffset_ || offset < self->frameZero_) self->frameZero_ = offset;
    self->haveOffset_ = true;
    self->arrivals_.emplace_back(endFrame, arrived);
    pa_stream_drop(stream);
  }
}

// Does nothing when loop is null, so a second call is harmless. The callbacks are removed first so
// that none reaches an owner that is going away, and the lock is released before the stop, which
// waits for the loop thread and would deadlock otherwise.
void EndClient(pa_threaded_mainloop*& loop, pa_context*& context, pa_stream*& stream) {
  if (!loop) return;
  pa_threaded_mainloop_lock(loop);
  if (stream) {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }
  if (context) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }
  pa_threaded_mainloop_unlock(loop);
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
  loop = nullptr;
}

void MonitorRecorder::Stop() { EndClient(loop_, context_, stream_); }

std::vector<int16_t> MonitorRecorder::Samples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

// True once something sounded at or after frame from and at least quietMs of silence followed. A
// recording silent since from does not count, so the call cannot succeed before the sound has
// begun.
bool MonitorRecorder::AwaitQuiet(int quietMs, size_t from, int timeoutMs) const {
  const size_t quietFrames = static_cast<size_t>(quietMs) * kRate / 1000;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      size_t frames = samples_.size() / kChannels;
      size_t silent = 0;  // frames of silence at the end
      while (silent < frames && samples_[kChannels * (frames - 1 - silent)] == 0 &&
             samples_[kChannels * (frames - 1 - silent) + 1] == 0)
        ++silent;
      if (frames - silent > from && silent >= quietFrames) return true;
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Needs at least one received block. The result can move slightly earlier as later blocks improve
// frameZero_.
Clock::time_point MonitorRecorder::TimeOfFrame(size_t frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameZero_ + std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(frame) * 1e9 / kRate));
}

Clock::time_point MonitorRecorder::ArrivalOfFrame(size_t frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each entry holds the frame count after its block, so the block containing a frame is the first
  // with a larger count: with 480 and 960, frame 479 is in the first block and 480 in the second.
  auto it = std::upper_bound(arrivals_.begin(), arrivals_.end(), frame,
                             [](size_t f, const std::pair<size_t, Clock::time_point>& a) { return f < a.first; });
  return it == arrivals_.end() ? Clock::now() : it->second;
}

// --- Finding sounds in a recording --------------------------------------------

namespace {
bool Silent(const std::vector<int16_t>& r, size_t frame) { return r[2 * frame] == 0 && r[2 * frame + 1] == 0; }
}  // namespace

size_t FirstSound(const std::vector<int16_t>& recording, size_t from) {
  size_t frames = recording.size() / kChannels;
  size_t i = from;
  while (i < frames && Silent(recording, i)) ++i;
  return i;
}

// Measures up to the last sounding frame, gaps included: from 100, with sound in frames 110 to
// 149, gives 50. Without any sound the result is 0.
size_t SoundingFrames(const std::vector<int16_t>& recording, size_t from) {
  size_t frames = recording.size() / kChannels;
  size_t last = from;
  for (size_t i = from; i < frames; ++i)
    if (!Silent(recording, i)) last = i + 1;
  return last - from;
}

// Skips silence inserted into the sound but accepts no other difference. A, B, C recorded as A, 0,
// 0, B, C is exact with insertedFrames 2 and an end 5 frames after start; a lost B gives
// mismatchAt 1.
Match FindSound(const std::vector<int16_t>& recording, size_t from, const std::vector<int16_t>& sound) {
  Match m;
  size_t frames = recording.size() / kChannels;
  m.start = FirstSound(recording, from);
  if (m.start >= frames) return m;
  m.found = true;
  size_t soundFrames = sound.size() / kChannels;
  size_t at = m.start;
  for (size_t i = 0; i < soundFrames; ++i, ++at) {
    // A test sound has no silent frame: silence within it was inserted by an underrun.
    while (i > 0 && at < frames && Silent(recording, at)) {
      ++at;
      ++m.insertedFrames;
    }
    if (at >= frames || recording[2 * at] != sound[2 * i] || recording[2 * at + 1] != sound[2 * i + 1]) {
      m.mismatchAt = i;
      return m;
    }
  }
  m.end = at;
  m.exact = true;
  return m;
}

// --- Processes and the private server -------------------------------------------

int Run(const std::vector<std::string>& argv) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  const pid_t pid = spawn_process::Start(argv, environment, "", "/dev/null", "");
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal gives -1, as does one that could not be started, so only 0 means
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::string Script() { return std::string(HH_SOURCE_DIR) + "/scripts/pulse-server"; }
}  // namespace

PrivateServer::PrivateServer() {
  // mkdtemp writes the final name into this array, so it cannot be a string constant. If it fails,
  // dir_ stays empty and Start returns false.
  char pattern[] = "/tmp/hh-audio-test.XXXXXX";
  if (mkdtemp(pattern)) dir_ = pattern;
}

PrivateServer::~PrivateServer() {
  if (!dir_.empty()) {
    Signal(SIGCONT);  // a stopped server could not be stopped
    Run({"/bin/bash", Script(), "stop", dir_});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool PrivateServer::Start() { return !dir_.empty() && Run({"/bin/bash", Script(), "start", dir_}) == 0; }

bool PrivateServer::Kill() { return Run({"/bin/bash", Script(), "kill", dir_}) == 0; }

bool PrivateServer::Signal(int signal) {
  FILE* f = std::fopen((dir_ + "/pid").c_str(), "r");
  if (!f) return false;
  long pid = 0;
  bool read = std::fscanf(f, "%ld", &pid) == 1;
  std::fclose(f);
  // A pid of 0 or -1 would make kill address a whole group of processes, so such values are
  // refused.
  return read && pid > 1 && kill(static_cast<pid_t>(pid), signal) == 0;
}

// --- WaitingBackend -------------------------------------------------------------

int64_t WaitingBackend::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A negative deadline waits without limit; others are on the MonotonicMs scale. The flag keeps a
// Wake that came before the wait, and several such calls end just one wait.
void WaitingBackend::WaitForEvents(int64_t deadlineMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (deadlineMs < 0) {
    wake_.wait(lock, [this] { return woken_; });
  } else {
    Clock::time_point until{std::chrono::milliseconds(deadlineMs)};
    wake_.wait_until(lock, until, [this] { return woken_; });
  }
  woken_ = false;
}

void WaitingBackend::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

// Takes one message from the queue without dispatching it. The result is empty after the timeout
// or when GetMessage returns 0 for a quit message.
std::optional<Notice> NextNotice(int timeoutMs) {
  constexpr UINT kTimeoutTimer = 0x7A11;
  SetTimer(nullptr, kTimeoutTimer, static_cast<UINT>(timeoutMs), nullptr);
  MSG msg{};
  std::optional<Notice> notice;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER && msg.wParam == kTimeoutTimer) break;
    notice = Notice{msg.message, msg.wParam, msg.lParam, Clock::now()};
    break;
  }
  // Without this the timer could fire during a later call and end its wait too soon.
  KillTimer(nullptr, kTimeoutTimer);
  return notice;
}

}  // namespace audio_test
