// Measures the talking clock on real sound servers and prints one table.
//
//   hh_bench --program PATH [--bare-window PATH] [--pulse-floor PATH] --server NAME=ADDRESS...
//            [--server-processes NAME=PID,...]... [--display :N] [--quick] [--only GROUP,...]
//
// Each server must have a null sink "hh_null" of s16le, 2 channels, 44100 Hz, as
// scripts/pulse-server makes (scripts/bench starts PulseAudio and PipeWire that
// way). The clock speaks a voice set of distinct tones in that format, which the
// monitor recording gives back sample for sample, so every word's first and last
// sample can be found exactly. The recording arrives in blocks of 25 ms, so every
// "first sample" time is the arrival of its block: an upper bound, the same for the
// clock and for the programs it is compared with.
//   word joins   silence between consecutive words beyond the files' own content,
//                over runs of `--speak` at set times (libfaketime, a private font
//                cache); beside it paplay once per word and paplay of one joined file
//   response     a click sent through XTEST to the first sample, pressed 50 ms after
//                the pointer came onto the button, and again after the pointer rested
//                on it for a second, as a user's does; and a running pacat from the
//                write of a word to its first sample
//   start-up     process start to the caption on screen (window mapped, first drawn,
//                titled with the time; X DAMAGE) and to the first sample of the
//                start-up announcement; a bare Qt window's first paint beside it, and
//                the first sample of a minimal libpulse client (hh_pulse_floor), the
//                floor of any client of the server's PulseAudio protocol
//   CPU          one announcement of the running clock, one `--speak`, paplay once
//                per word for the same words, espeak-ng; all on the real clock, and
//                all of the whole process, every thread: the clock's by its process
//                CPU clock (clock_getcpuclockid) from just before the click until it
//                is idle again after the last word, the others by wait4; beside it the
//                clock's context switches per announcement (all its threads, and its
//                sound thread), and `--version` from start to end
//   idle         CPU time and wake-ups of the idle clock (Interval 0), beside a
//                thread of the benchmark that only wakes from poll 20 times a minute
//                (what a timer wake-up alone costs on this machine) and the bare Qt
//                window with a timer of 3 s (what a wake-up of Qt's event loop
//                costs), and the clock's wake-ups while an error box waits for the user
//                (three minutes in the full run), and per thread: the main thread, the
//                sound thread and the whole process
//   minute       the clock with Interval 1 on the real clock for six minutes: how long
//                after each minute's start its announcement's first sample is rendered
//                (the recording's estimate) and reaches the recording, and how long
//                until the window's title shows the new minute (X PropertyNotify); not
//                in the quick run unless asked for with --only; before it, the
//                server's own path: a running, empty stream of the benchmark's own,
//                at 10 and at 50 ms latency, from a write to the first sample in the
//                recording, over two dozen writes (group path: these rows alone)
//   server       the sound server's wake-ups (the context switches of its processes,
//                --server-processes) while the clock idles, not pointed at, after a
//                clicked announcement, against the same server with no client; with
//                the recorder stopped, which itself keeps the server running; not in
//                the quick run unless asked for with --only
//   memory       RSS and PSS of the idle clock, and where the PSS goes
//   exit         "Close" of the window's menu (xdotool) and SIGTERM, each after an
//                announcement, to the end of the process
// With --quick the counts are smaller, and the exit status is 1 when the median
// word gap on the first server exceeds 5 ms or a word of it was cut, or when the
// clock takes longer than 300 ms to end after Close or SIGTERM.
// --only runs some groups of rows and leaves the others "n/a": joins (the word joins
// and paplay of the joined file), speak (`--speak` and paplay once per word), startup,
// clock (idle, memory, response and CPU of the running clock), minute (with path),
// path, pacat, box, exit, espeak, server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/x_watch.h"
#include "speech/vocabulary.h"
#include "tests/support/audio_support.h"
#include "tests/support/fake_time.h"
#include "tests/support/riff.h"
#include "tests/support/spawn.h"

extern char** environ;

namespace {

using audio_test::Clock;
using audio_test::kChannels;
using audio_test::kRate;
using audio_test::MonitorRecorder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kEnglish = 1;
constexpr double kPhraseBreakMs = 150;  // a longer silence separates two announcements

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double FramesMs(double frames) { return 1000.0 * frames / kRate; }

struct ServerSpec {
  std::string name;
  std::string address;
  std::vector<pid_t> processes;  // the server's own processes (--server-processes), for its wake-ups
};

struct Settings {
  std::string program;
  std::string bareWindow;  // the reference Qt window (hh_bare_window)
  std::string pulseFloor;  // the reference libpulse client (hh_pulse_floor)
  std::vector<ServerSpec> servers;
  std::string display;
  bool quick = false;
  std::vector<std::string> only;  // groups of rows to measure; empty: all
  bool Measures(const std::string& group) const {
    return only.empty() || std::find(only.begin(), only.end(), group) != only.end();
  }
};

const char* const kGroups[] = {"joins", "speak", "startup", "clock",  "minute", "path",
                               "pacat", "box",   "exit",    "espeak", "server"};

// --- The tone voice set ---------------------------------------------------------

struct Voice {
  std::string token;
  std::vector<int16_t> samples;  // interleaved stereo
  size_t Frames() const { return samples.size() / kChannels; }
};

void WriteWav(const fs::path& path, const std::vector<int16_t>& samples) {
  riff::WriteFile(path.string(), riff::PcmWave(riff::SampleBytes(samples), kChannels, kRate, 16));
}

// One tone per English word, each of its own pitch and length, with no silence at
// either end.
std::vector<Voice> MakeVoices(const fs::path& folder) {
  std::vector<Voice> voices;
  fs::create_directories(folder);
  for (int slot = 0; slot < kRequiredSlots; ++slot) {
    const char* token = RequiredWords[kEnglish][slot];
    if (!token[0]) break;
    int k = static_cast<int>(voices.size());
    double hz = 210.0 + 41.0 * k;
    double seconds = 0.09 + 0.01 * ((k * 7) % 8);
    Voice v{token, audio_test::Tone(hz, seconds)};
    WriteWav(folder / (std::string(LanguageTable[kEnglish].code) + token + ".wav"), v.samples);
    voices.push_back(std::move(v));
  }
  return voices;
}

// --- Child processes ------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  Clock::time_point started;
};

std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string key = entry.substr(0, entry.find('='));
    if (!overrides.count(key)) env.push_back(entry);
  }
  for (const auto& [key, value] : overrides)
    if (!value.empty()) env.push_back(key + "=" + value);
  return env;
}

// Starts argv[0] (a path) with the environment changes, in `folder` when given, with
// standard output to `output` (or /dev/null).
Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& folder = {}, const std::string& output = "/dev/null") {
  Child child;
  child.started = Clock::now();
  child.pid = spawn_process::Start(argv, Environment(env), folder, output, "/dev/null");
  return child;
}

// Waits for the child, killing it after `timeoutMs`; its exit status (-1 when
// killed) and CPU time.
int Wait(const Child& child, double* cpuMs = nullptr, int timeoutMs = 30000) {
  if (child.pid <= 0) return -1;
  int status = 0;
  rusage usage{};
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pid_t done = 0;
  while ((done = wait4(child.pid, &status, WNOHANG, &usage)) == 0) {
    if (Clock::now() > until) {
      std::fprintf(stderr, "bench: a child process did not end in time; killed\n");
      kill(child.pid, SIGKILL);
      done = wait4(child.pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  if (done != child.pid) return -1;
  fake_time::RemoveObjectsOf(child.pid);
  if (cpuMs)
    *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Stop(const Child& child) {
  if (child.pid <= 0) return;
  kill(child.pid, SIGTERM);
  Wait(child, nullptr, 5000);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FindExecutable(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    fs::path p = fs::path(dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// CPU time in ms (nanosecond accounting) and context switches, which count wake-ups.
struct Usage {
  double cpuMs = 0;
  long switches = 0;
};

Usage UsageOfTask(const fs::path& task) {
  Usage u;
  std::istringstream sched(ReadFile(task / "schedstat"));
  double ns = 0;
  sched >> ns;
  u.cpuMs = ns / 1e6;
  std::istringstream status(ReadFile(task / "status"));
  std::string line;
  while (std::getline(status, line)) {
    long v = 0;
    if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &v) == 1 ||
        std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &v) == 1)
      u.switches += v;
  }
  return u;
}

// Every thread of a running process by its id. Threads come and go (a thread pool's
// idle threads end after a while), so two snapshots are compared thread by thread.
using Snapshot = std::map<std::string, Usage>;
Snapshot SnapshotOf(pid_t pid) {
  Snapshot snapshot;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error))
    snapshot[task.path().filename().string()] = UsageOfTask(task.path());
  return snapshot;
}

// What the threads alive at `after` did since `before` (a thread born in between
// counts from its start; one that ended in between is not seen).
Usage Between(const Snapshot& before, const Snapshot& after) {
  Usage u;
  for (const auto& [tid, now] : after) {
    auto it = before.find(tid);
    Usage then = it == before.end() ? Usage{} : it->second;
    u.cpuMs += now.cpuMs - then.cpuMs;
    u.switches += now.switches - then.switches;
  }
  return u;
}

// The same for the threads named `name` (/proc/PID/task/TID/comm) alone.
Usage NamedThreadsBetween(pid_t pid, const std::string& name, const Snapshot& before, const Snapshot& after) {
  Snapshot named, namedAfter;
  for (const auto& [tid, usage] : after) {
    std::string comm = ReadFile(fs::path("/proc") / std::to_string(pid) / "task" / tid / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != name) continue;
    namedAfter[tid] = usage;
    if (before.count(tid)) named[tid] = before.at(tid);
  }
  return Between(named, namedAfter);
}

// The same for the main thread alone, where the program's timers run.
Usage MainThreadBetween(pid_t pid, const Snapshot& before, const Snapshot& after) {
  std::string tid = std::to_string(pid);
  Snapshot main, mainAfter;
  if (before.count(tid)) main[tid] = before.at(tid);
  if (after.count(tid)) mainAfter[tid] = after.at(tid);
  return Between(main, mainAfter);
}

// The CPU time of a whole process, every thread's including those that have ended,
// in ms: its process CPU clock (what clock_gettime(CLOCK_PROCESS_CPUTIME_ID) gives
// inside it, and what wait4 reports once it ends). NAN when it cannot be read.
double ProcessCpuMs(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return NAN;
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The context switches of the threads alive at `after` since `before`, all of them
// and those of the threads named `name` (the sound thread: "hh-sound").
std::pair<long, long> SwitchesBetween(pid_t pid, const Snapshot& before, const Snapshot& after, const char* name) {
  long all = 0, named = 0;
  for (const auto& [tid, now] : after) {
    auto it = before.find(tid);
    const long n = now.switches - (it == before.end() ? 0 : it->second.switches);
    all += n;
    std::string comm = ReadFile(fs::path("/proc") / std::to_string(pid) / "task" / tid / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) named += n;
  }
  return {all, named};
}

// --- Reading the recording -------------------------------------------------------

bool Silent(const std::vector<int16_t>& r, size_t f) { return r[2 * f] == 0 && r[2 * f + 1] == 0; }

struct Heard {
  int voice;
  size_t start;     // first frame
  size_t end;       // frame after the last one heard
  size_t inserted;  // silent frames inside it
  bool whole;
};

// Splits the recording from frame `from` into the voices heard, by their exact samples.
std::vector<Heard> Parse(const std::vector<int16_t>& r, const std::vector<Voice>& voices, size_t from,
                         size_t* unknown) {
  std::vector<Heard> heard;
  size_t frames = r.size() / kChannels;
  for (size_t i = from; i + 32 < frames;) {
    if (Silent(r, i)) {
      ++i;
      continue;
    }
    int found = -1;
    for (size_t v = 0; v < voices.size() && found < 0; ++v) {
      const std::vector<int16_t>& s = voices[v].samples;
      bool match = true;
      for (size_t k = 0; k < 32 && match; ++k) match = r[2 * (i + k)] == s[2 * k] && r[2 * (i + k) + 1] == s[2 * k + 1];
      if (match) found = static_cast<int>(v);
    }
    if (found < 0) {
      if (unknown) ++*unknown;
      ++i;
      continue;
    }
    const std::vector<int16_t>& s = voices[static_cast<size_t>(found)].samples;
    Heard h{found, i, i, 0, false};
    size_t at = i, k = 0;
    for (; k < s.size() / kChannels; ++k, ++at) {
      while (k > 0 && at < frames && Silent(r, at)) {
        ++at;
        ++h.inserted;
      }
      if (at >= frames || r[2 * at] != s[2 * k] || r[2 * at + 1] != s[2 * k + 1]) break;
    }
    h.whole = k == s.size() / kChannels;
    h.end = at;
    heard.push_back(h);
    i = at;
  }
  return heard;
}

struct GapStats {
  std::vector<double> gaps;  // ms
  int words = 0;
  int cut = 0;
  int missing = 0;
  double insideMs = 0;
  double Median() const {
    if (gaps.empty()) return NAN;
    std::vector<double> s = gaps;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
  double Max() const { return gaps.empty() ? NAN : *std::max_element(gaps.begin(), gaps.end()); }
};

// Joins within announcements: consecutive words closer than a phrase break.
void CollectJoins(const std::vector<Heard>& heard, GapStats* stats) {
  for (size_t i = 0; i < heard.size(); ++i) {
    ++stats->words;
    if (!heard[i].whole) ++stats->cut;
    stats->insideMs += FramesMs(static_cast<double>(heard[i].inserted));
    if (i > 0) {
      double gap = FramesMs(static_cast<double>(heard[i].start - heard[i - 1].end));
      if (gap < kPhraseBreakMs) stats->gaps.push_back(gap);
    }
  }
}

size_t FramesNow(const MonitorRecorder& recorder) { return recorder.Samples().size() / kChannels; }

// Waits until a sound begins after frame `from`; its first frame.
std::optional<size_t> WaitForSound(const MonitorRecorder& recorder, size_t from, int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t checked = from;
  while (Clock::now() < until) {
    std::vector<int16_t> r = recorder.Samples();
    size_t frames = r.size() / kChannels;
    for (; checked < frames; ++checked)
      if (!Silent(r, checked)) return checked;
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

// Waits until `quietMs` of silence follow the last sound.
void WaitForQuiet(const MonitorRecorder& recorder, int quietMs, int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(20ms);
    std::vector<int16_t> r = recorder.Samples();
    size_t frames = r.size() / kChannels;
    size_t need = static_cast<size_t>(quietMs) * kRate / 1000;
    if (frames < need) continue;
    bool quiet = true;
    for (size_t f = frames - need; f < frames && quiet; ++f) quiet = Silent(r, f);
    if (quiet) return;
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// --- The server's own path --------------------------------------------------------

// A playback stream of the benchmark's own on the server's default sink, running and
// empty (a one-frame pre-buffer, so that it waits for data instead of playing
// silence), asking for `latencyMs`: the shortest path a client has from a write to
// its first sample, read in the same recording as the clock's sounds.
class ServerPathProbe {
 public:
  ~ServerPathProbe() { Stop(); }

  std::string Start(const std::string& server, int latencyMs) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return "no main loop";
    pa_threaded_mainloop_lock(loop_);
    std::string error = Connect(server, latencyMs);
    pa_threaded_mainloop_unlock(loop_);
    return error;
  }

  // Writes `sound` (interleaved stereo) at once; the sink's latency as the server
  // last reported it to the stream, in ms (NAN when it has not yet): what a client
  // can read of the path before it writes.
  double Write(const std::vector<int16_t>& sound) {
    pa_threaded_mainloop_lock(loop_);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    const double reportedMs = timing ? static_cast<double>(timing->sink_usec) / 1000.0 : NAN;
    pa_stream_write(stream_, sound.data(), sound.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
    pa_threaded_mainloop_unlock(loop_);
    return reportedMs;
  }

  void Stop() { audio_test::EndClient(loop_, context_, stream_); }

 private:
  static void Signal(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

  std::string Connect(const std::string& server, int latencyMs) {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "hh-bench-server-path");
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { Signal(static_cast<pa_threaded_mainloop*>(loop)); }, loop_);
    if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return "connect failed";
    for (;;) {
      pa_context_state_t s = pa_context_get_state(context_);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) return "connect failed";
      pa_threaded_mainloop_wait(loop_);
    }
    pa_sample_spec format{PA_SAMPLE_S16LE, kRate, kChannels};
    stream_ = pa_stream_new(context_, "server path", &format, nullptr);
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* loop) { Signal(static_cast<pa_threaded_mainloop*>(loop)); }, loop_);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs) * 1000, &format));
    attr.prebuf = static_cast<uint32_t>(pa_frame_size(&format));
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) return "playback failed";
    for (;;) {
      pa_stream_state_t s = pa_stream_get_state(stream_);
      if (s == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(s)) return "playback failed";
      pa_threaded_mainloop_wait(loop_);
    }
    return {};
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

// --- The measurements ------------------------------------------------------------

struct Result {
  bool reachable = false;
  GapStats speech;     // the clock's --speak
  GapStats reference;  // paplay of the joined words
  GapStats perWord;    // paplay run once per word
  double responseMs = NAN, pacatResponseMs = NAN;
  double pointedResponseMs = NAN;  // the pointer rests on the button first, as a user's does
  // Context switches per minute of the sound server's processes while the clock idles
  // (not pointed at, a word spoken before), and of the same server with no client.
  double serverWakeups = NAN, serverFloorWakeups = NAN;
  double startupSoundMs = NAN, captionMs = NAN, bareWindowMs = NAN, pulseFloorMs = NAN;
  double idleCpuMs = NAN, wakeupsPerMinute = NAN, boxWakeupsPerMinute = NAN;
  double idleMainWakeups = NAN, idleSoundWakeups = NAN;  // per minute, of the same idle span
  // Each minute of the Interval 1 run, ms after the minute's start: the first sample
  // rendered and arrived, the title changed.
  std::vector<double> minuteRenderedMs, minuteArrivedMs, minuteTitleMs;
  // The server's own path: write to first sample arrived, of a running empty stream
  // of the benchmark's own asking for 10 and for 50 ms, and the sink's latency the
  // server reported to each (medians).
  std::vector<double> pathArrived10Ms, pathArrived50Ms;
  double pathReported10Ms = NAN, pathReported50Ms = NAN;
  double bareWakeCpuMs = NAN;                         // per minute: a thread that only wakes 20 times a minute
  double bareQtWakeCpuMs = NAN, bareQtWakeups = NAN;  // per minute: a bare Qt window with a 3 s timer
  double rssMiB = NAN, pssMiB = NAN, speechCpuMs = NAN, speakCpuMs = NAN, paplayPerWordCpuMs = NAN;
  double speechSwitches = NAN, speechSoundThreadSwitches = NAN;  // medians, per clicked announcement
  double versionMs = NAN, versionCpuMs = NAN;                    // medians: `--version`, start to end, and its CPU
  double espeakLatencyMs = NAN, espeakCpuMs = NAN;
  double closeExitMs = NAN, termExitMs = NAN;                   // medians: Close or SIGTERM to the end of the process
  std::vector<std::pair<std::string, double>> memoryByMapping;  // PSS in KiB
};

// The recorder's block length: it bounds how late a first sample is seen, and is
// said in the table.
constexpr int kRecordBlockMs = 25;
// Long enough for the clock's sound to cool down after the pointer left its button
// (a few seconds) and its stream to be corked again.
constexpr auto kCoolDownWait = std::chrono::milliseconds(4000);

// A caption holds the time "hh:mm"; the window's first title, "HourHerald", does not.
bool IsCaption(const std::string& title) {
  size_t colon = title.find(':');
  return colon != std::string::npos && colon > 0 && std::isdigit(static_cast<unsigned char>(title[colon - 1]));
}

double Since(Clock::time_point start, Clock::time_point end) { return Ms(end - start); }

class Bench {
 public:
  Bench(Settings settings, fs::path work) : settings_(std::move(settings)), work_(std::move(work)) {
    voices_ = MakeVoices(work_ / "voices");
    MakeBrokenVoices();
    WritePrivateFontConfig();
    faketime_ = fake_time::Library();
    espeak_ = FindExecutable("espeak-ng");
    paplay_ = FindExecutable("paplay");
    pacat_ = FindExecutable("pacat");
    xdotool_ = FindExecutable("xdotool");
    if (!settings_.display.empty()) {
      std::string error = x_.Open(settings_.display);
      if (!error.empty()) std::fprintf(stderr, "bench: %s; no window figures\n", error.c_str());
    }
  }

  Result Run(const ServerSpec& server) {
    Result result;
    server_ = server;
    MonitorRecorder recorder;
    // Blocks of 25 ms leave a PipeWire graph at its usual cycle of 1024 frames; the
    // recorder's own default of 5 ms would force every stream, the clock's and
    // paplay's alike, into cycles of 128 frames, which the server itself cannot
    // always keep up (it then drops samples of every stream).
    std::string error = recorder.Start(server.address, kRecordBlockMs);
    if (!error.empty()) {
      std::fprintf(stderr, "bench: %s: %s\n", server.name.c_str(), error.c_str());
      return result;
    }
    result.reachable = true;
    const Settings& s = settings_;
    if (s.Measures("joins")) {
      MeasureWordGaps(recorder, &result);
      MeasureReference(recorder, &result);
    }
    if (s.Measures("speak")) MeasureSpeakAndPaplayPerWord(recorder, &result);
    if (s.Measures("startup")) MeasureStartUp(recorder, &result);
    if (s.Measures("clock")) MeasureClock(recorder, &result);
    // The server's own path is the floor the minute's first sample is read against.
    const bool minutes = s.Measures("minute") && (!s.quick || !s.only.empty());
    if (minutes || (!s.only.empty() && s.Measures("path"))) {
      MeasureServerPath(recorder, 10, &result.pathArrived10Ms, &result.pathReported10Ms);
      MeasureServerPath(recorder, 50, &result.pathArrived50Ms, &result.pathReported50Ms);
    }
    if (minutes) MeasureMinutes(recorder, &result);
    if (s.Measures("pacat")) MeasurePacat(recorder, &result);
    if (s.Measures("box")) MeasureErrorBox(&result);
    if (s.Measures("exit")) MeasureExit(recorder, &result);
    if (s.Measures("espeak")) MeasureEspeak(recorder, &result);
    recorder.Stop();
    // With the recorder gone, which itself keeps the server running.
    if (s.Measures("server") && (!s.quick || !s.only.empty()) && !server.processes.empty())
      MeasureServerWakeups(&result);
    return result;
  }

 private:
  // The clock's environment, on the real clock: start-up and CPU do not depend on
  // the time of day, and libfaketime would slow the process down and make
  // fontconfig rebuild its caches.
  std::map<std::string, std::string> ClockEnvironment(const fs::path& config) const {
    return {{"PULSE_SERVER", server_.address},
            {"XDG_CONFIG_HOME", config.string()},
            {"XDG_RUNTIME_DIR", (work_ / "runtime").string()},
            {"DISPLAY", settings_.display},
            {"QT_QPA_PLATFORM", settings_.display.empty() ? "offscreen" : "xcb"}};
  }

  // The same, its clock starting at `when` ("2024-05-06 09:05:10") through
  // libfaketime where that is installed, for the runs whose words depend on the time.
  // A faked process sees its font caches as stale; it gets a cache of its own so that
  // the system's caches are not rewritten for the programs run after it.
  std::map<std::string, std::string> FakedEnvironment(const fs::path& config, const std::string& when) const {
    std::map<std::string, std::string> env = ClockEnvironment(config);
    env["FONTCONFIG_FILE"] = (work_ / "fonts.conf").string();
    env["XDG_CACHE_HOME"] = (work_ / "cache").string();
    if (!faketime_.empty()) {
      env["LD_PRELOAD"] = faketime_;
      env["FAKETIME"] = "@" + when;
    }
    return env;
  }

  // The system's fonts and rules, with a cache folder in the work folder only.
  void WritePrivateFontConfig() const {
    fs::create_directories(work_ / "cache" / "fontconfig");
    std::ofstream conf(work_ / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
         << "  <dir>/usr/share/fonts</dir>\n  <dir>/usr/local/share/fonts</dir>\n"
         << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
         << "  <cachedir>" << (work_ / "cache" / "fontconfig").string() << "</cachedir>\n</fontconfig>\n";
  }

  // The tone voices once more, with the first word of every English announcement
  // ("_itis") a file that is no WAVE file: the clock reports it in a box.
  void MakeBrokenVoices() const {
    fs::path folder = work_ / "broken-voices";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(work_ / "voices"))
      fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
    std::ofstream(folder / (std::string(LanguageTable[kEnglish].code) + "_itis.wav")) << "not a sound";
  }

  fs::path Config(const std::string& name, int interval, int noTimeAtStartUp, int noMessageOnError = 1) const {
    fs::path config = work_ / ("config-" + name);
    fs::create_directories(config / "hourherald");
    std::ofstream ini(config / "hourherald" / "Horavox.ini");
    ini << "[General]\nLanguage=" << kEnglish << "\nInterval=" << interval
        << "\n[Miscellaneous]\nNoMessageOnError=" << noMessageOnError << "\nNoTimeAtStartUp=" << noTimeAtStartUp
        << "\n";
    return config;
  }

  std::vector<std::string> Command(std::vector<std::string> args) const {
    std::vector<std::string> argv{settings_.program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // The files --speak would play now, from --speak --dry-run.
  std::vector<std::string> SpokenFiles(const std::map<std::string, std::string>& env) const {
    fs::path list = work_ / "words.txt";
    Wait(Spawn(Command({"--speak", "--dry-run"}), env, (work_ / "voices").string(), list.string()));
    std::vector<std::string> files;
    std::istringstream words(ReadFile(list));
    for (std::string line; std::getline(words, line);)
      if (!line.empty()) files.push_back(line);
    return files;
  }

  void MeasureWordGaps(MonitorRecorder& recorder, Result* result) {
    fs::path config = Config("speak", 0, 1);
    int wantJoins = settings_.quick ? 40 : 120;
    size_t from = FramesNow(recorder);
    int joins = 0, missing = 0;
    for (int run = 0; run < 80 && joins < wantJoins; ++run) {
      // Times whose phrases take different words: hours 1..12, minutes in steps of 7.
      char when[32];
      std::snprintf(when, sizeof when, "2024-05-06 %02d:%02d:05", 1 + run % 12, (run * 7 + 1) % 60);
      int expected = static_cast<int>(SpokenFiles(FakedEnvironment(config, when)).size());
      Wait(Spawn(Command({"--speak"}), FakedEnvironment(config, when), (work_ / "voices").string()));
      // The last word's end, played after the program ended, then a moment of silence;
      // a busy machine may deliver the recording late.
      recorder.AwaitQuiet(200, from);
      std::vector<int16_t> r = recorder.Samples();
      std::vector<Heard> heard = Parse(r, voices_, from, nullptr);
      from = r.size() / kChannels;
      if (static_cast<int>(heard.size()) < expected) missing += expected - static_cast<int>(heard.size());
      GapStats one;
      CollectJoins(heard, &one);
      ReportFaults(when, heard);
      joins += static_cast<int>(one.gaps.size());
      result->speech.gaps.insert(result->speech.gaps.end(), one.gaps.begin(), one.gaps.end());
      result->speech.words += one.words;
      result->speech.cut += one.cut;
      result->speech.insideMs += one.insideMs;
    }
    result->speech.missing = missing;
  }

  // Says on stderr where an announcement went wrong: a long join, a word cut, or
  // silence inside a word, with the words around it.
  void ReportFaults(const char* when, const std::vector<Heard>& heard) const {
    for (size_t i = 0; i < heard.size(); ++i) {
      const Heard& h = heard[i];
      const std::string& token = voices_[static_cast<size_t>(h.voice)].token;
      if (!h.whole)
        std::fprintf(stderr, "bench: %s, %s: word %s cut after %.1f of %.1f ms\n", server_.name.c_str(), when,
                     token.c_str(), FramesMs(static_cast<double>(h.end - h.start - h.inserted)),
                     FramesMs(static_cast<double>(voices_[static_cast<size_t>(h.voice)].Frames())));
      if (h.inserted > 0)
        std::fprintf(stderr, "bench: %s, %s: %.1f ms of silence inside word %s\n", server_.name.c_str(), when,
                     FramesMs(static_cast<double>(h.inserted)), token.c_str());
      if (i > 0) {
        double gap = FramesMs(static_cast<double>(h.start - heard[i - 1].end));
        if (gap > 1.0 && gap < kPhraseBreakMs)
          std::fprintf(stderr, "bench: %s, %s: %.1f ms between %s and %s\n", server_.name.c_str(), when, gap,
                       voices_[static_cast<size_t>(heard[i - 1].voice)].token.c_str(), token.c_str());
      }
    }
  }

  // The four words of 09:05 joined into one file and played by paplay.
  std::vector<int> FourWords() const {
    std::vector<int> order;
    for (const char* token : {"_itis", "_9", "_o", "_5"})
      for (size_t v = 0; v < voices_.size(); ++v)
        if (voices_[v].token == token) order.push_back(static_cast<int>(v));
    return order;
  }

  void MeasureReference(MonitorRecorder& recorder, Result* result) {
    if (paplay_.empty()) return;
    std::vector<int16_t> joined;
    for (int v : FourWords()) joined.insert(joined.end(), voices_[v].samples.begin(), voices_[v].samples.end());
    fs::path file = work_ / "joined.wav";
    WriteWav(file, joined);
    for (int run = 0; run < (settings_.quick ? 2 : 5); ++run) {
      size_t from = FramesNow(recorder);
      Wait(Spawn({paplay_, file.string()}, {{"PULSE_SERVER", server_.address}}));
      recorder.AwaitQuiet(150, from);
      CollectJoins(Parse(recorder.Samples(), voices_, from, nullptr), &result->reference);
    }
  }

  // --speak on the real clock: its CPU time; then the same words played by one
  // paplay per word, one after the other: their joins and their CPU time together.
  void MeasureSpeakAndPaplayPerWord(MonitorRecorder& recorder, Result* result) {
    fs::path config = Config("speak", 0, 1);
    std::vector<double> speakCpu, paplayCpu;
    for (int run = 0; run < (settings_.quick ? 3 : 7); ++run) {
      double cpu = NAN;
      Wait(Spawn(Command({"--speak"}), ClockEnvironment(config), (work_ / "voices").string()), &cpu);
      speakCpu.push_back(cpu);
      WaitForQuiet(recorder, 300, 5000);
      if (paplay_.empty()) continue;
      std::vector<std::string> files = SpokenFiles(ClockEnvironment(config));
      size_t from = FramesNow(recorder);
      double total = 0;
      for (const std::string& file : files) {
        double one = NAN;
        Wait(Spawn({paplay_, (work_ / "voices" / file).string()}, {{"PULSE_SERVER", server_.address}}), &one);
        total += one;
      }
      paplayCpu.push_back(total);
      recorder.AwaitQuiet(150, from);
      CollectJoins(Parse(recorder.Samples(), voices_, from, nullptr), &result->perWord);
    }
    result->speakCpuMs = Median(speakCpu);
    result->paplayPerWordCpuMs = Median(paplayCpu);
    // --version: what the command costs before it does anything.
    std::vector<double> versionMs, versionCpu;
    for (int run = 0; run < 21; ++run) {
      // Awaited without polling, so that its end is seen at once.
      Child version = Spawn(Command({"--version"}), ClockEnvironment(config));
      int status = 0;
      rusage usage{};
      if (version.pid <= 0 || wait4(version.pid, &status, 0, &usage) != version.pid) continue;
      versionMs.push_back(Since(version.started, Clock::now()));
      versionCpu.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0);
    }
    result->versionMs = Median(versionMs);
    result->versionCpuMs = Median(versionCpu);
  }

  // Process start to the caption on screen (the window mapped, drawn and titled with
  // the time) and to the first sample of the start-up announcement; a bare Qt
  // window's first paint, the floor of any Qt program's start-up; and the first
  // sample of a minimal libpulse client, the floor of any client of the server.
  void MeasureStartUp(MonitorRecorder& recorder, Result* result) {
    fs::path config = Config("startup", 0, 0);
    std::vector<double> sound, caption, bare, floorSound;
    // The clock, the bare window and the libpulse client take turns, so that all
    // meet the same load.
    for (int run = 0; run < (settings_.quick ? 3 : 11); ++run) {
      if (x_.IsOpen()) x_.Watch();
      size_t from = FramesNow(recorder);
      Child clock = Spawn(Command({}), ClockEnvironment(config), (work_ / "voices").string());
      if (x_.IsOpen()) {
        x_watch::WindowTimes w = x_.WaitForWindow(clock.pid, IsCaption, 5000);
        if (w.hasPaint && w.hasCaption) caption.push_back(Since(clock.started, std::max(w.painted, w.captioned)));
      }
      std::optional<size_t> first = WaitForSound(recorder, from, 5000);
      WaitForQuiet(recorder, 300, 5000);
      if (first) sound.push_back(Ms(recorder.ArrivalOfFrame(*first) - clock.started));
      Stop(clock);
      if (!settings_.pulseFloor.empty()) {
        from = FramesNow(recorder);
        Child floor = Spawn({settings_.pulseFloor}, {{"PULSE_SERVER", server_.address}});
        first = WaitForSound(recorder, from, 5000);
        WaitForQuiet(recorder, 300, 5000);
        if (first) floorSound.push_back(Ms(recorder.ArrivalOfFrame(*first) - floor.started));
        Wait(floor, nullptr, 5000);
      }
      if (!x_.IsOpen() || settings_.bareWindow.empty()) continue;
      x_.Watch();
      Child window = Spawn({settings_.bareWindow}, {{"DISPLAY", settings_.display},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"XDG_RUNTIME_DIR", (work_ / "runtime").string()}});
      x_watch::WindowTimes w = x_.WaitForWindow(window.pid, nullptr, 5000);
      if (w.hasPaint) bare.push_back(Since(window.started, w.painted));
      Stop(window);
    }
    result->startupSoundMs = Median(sound);
    result->captionMs = Median(caption);
    result->bareWindowMs = Median(bare);
    result->pulseFloorMs = Median(floorSound);
  }

  // The running clock: idle cost and memory, then clicks on its button.
  void MeasureClock(MonitorRecorder& recorder, Result* result) {
    fs::path config = Config("clock", 0, 1);
    if (x_.IsOpen()) x_.Watch();
    Child clock = Spawn(Command({}), ClockEnvironment(config), (work_ / "voices").string());
    unsigned long window = 0;
    if (x_.IsOpen()) window = x_.WaitForWindow(clock.pid, IsCaption, 10000).window;
    // A bare Qt window whose one timer wakes it 20 times a minute, idle in the same
    // minute: the cost of a Qt program's wake-ups alone.
    Child bareQt;
    if (x_.IsOpen() && !settings_.bareWindow.empty()) {
      x_.Watch();
      bareQt =
          Spawn({settings_.bareWindow, "--wake-every", "3000"}, {{"DISPLAY", settings_.display},
                                                                 {"QT_QPA_PLATFORM", "xcb"},
                                                                 {"XDG_RUNTIME_DIR", (work_ / "runtime").string()}});
      x_.WaitForWindow(bareQt.pid, nullptr, 5000);
    }
    WaitUntilIdle(clock.pid);
    // Three minutes, so that the ticks at each minute's start are counted a few times.
    int idleSeconds = settings_.quick ? 10 : 180;
    Snapshot before = SnapshotOf(clock.pid);
    Snapshot bareQtBefore = bareQt.pid > 0 ? SnapshotOf(bareQt.pid) : Snapshot{};
    // The floor, in the same minute and so under the same load: a thread that does
    // nothing but wake from poll 20 times a minute, the number of the clock's timers.
    double bareWakeCpuMs = NAN;
    std::thread bare([&bareWakeCpuMs, idleSeconds] {
      const fs::path self = "/proc/thread-self";
      double start = UsageOfTask(self).cpuMs;
      int wakes = idleSeconds / 3;
      for (int i = 0; i < wakes; ++i) poll(nullptr, 0, 3000);
      bareWakeCpuMs = (UsageOfTask(self).cpuMs - start) * 20 / wakes;
    });
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const Snapshot after = SnapshotOf(clock.pid);
    Usage idle = Between(before, after);
    result->idleMainWakeups =
        static_cast<double>(MainThreadBetween(clock.pid, before, after).switches) * 60.0 / idleSeconds;
    result->idleSoundWakeups =
        static_cast<double>(NamedThreadsBetween(clock.pid, "hh-sound", before, after).switches) * 60.0 / idleSeconds;
    if (bareQt.pid > 0) {
      Usage bareQtIdle = Between(bareQtBefore, SnapshotOf(bareQt.pid));
      result->bareQtWakeCpuMs = bareQtIdle.cpuMs * 60.0 / idleSeconds;
      result->bareQtWakeups = static_cast<double>(bareQtIdle.switches) * 60.0 / idleSeconds;
      Stop(bareQt);
    }
    bare.join();
    result->bareWakeCpuMs = bareWakeCpuMs;
    result->idleCpuMs = idle.cpuMs * 60.0 / idleSeconds;
    result->wakeupsPerMinute = static_cast<double>(idle.switches) * 60.0 / idleSeconds;
    ReadMemory(clock.pid, result);

    if (window) {
      // CPU per announcement is the process CPU clock of the whole clock (every
      // thread, also one that ended meanwhile) from just before the click until the
      // clock is idle again after the last word: its stream played out and corked.
      // Context switches are those of its threads over the same span.
      std::vector<double> responses, pointedResponses, cpu, switches, soundSwitches;
      for (int run = 0; run < (settings_.quick ? 3 : 7); ++run) {
        size_t from = FramesNow(recorder);
        Snapshot start = SnapshotOf(clock.pid);
        const double cpuBefore = ProcessCpuMs(clock.pid);
        // The speak button fills the top of the client area (220 x 28 pixels). The
        // pointer comes from off the window and presses 50 ms after it arrived.
        Clock::time_point click = x_.Click(window, 110, 14);
        std::optional<size_t> first = WaitForSound(recorder, from, 3000);
        WaitForQuiet(recorder, 300, 5000);
        if (first) responses.push_back(Ms(recorder.ArrivalOfFrame(*first) - click));
        x_.MovePointerAway();
        WaitForCpuToSettle(clock.pid);
        cpu.push_back(ProcessCpuMs(clock.pid) - cpuBefore);
        const auto [all, sound] = SwitchesBetween(clock.pid, start, SnapshotOf(clock.pid), "hh-sound");
        switches.push_back(static_cast<double>(all));
        soundSwitches.push_back(static_cast<double>(sound));
        // As a user does: the pointer rests on the button a moment before the press.
        std::this_thread::sleep_for(kCoolDownWait);
        x_.MovePointer(window, 110, 14);
        std::this_thread::sleep_for(1s);
        from = FramesNow(recorder);
        click = x_.Click(window, 110, 14);
        first = WaitForSound(recorder, from, 3000);
        WaitForQuiet(recorder, 300, 5000);
        if (first) pointedResponses.push_back(Ms(recorder.ArrivalOfFrame(*first) - click));
        x_.MovePointerAway();
        std::this_thread::sleep_for(kCoolDownWait);
      }
      result->pointedResponseMs = Median(pointedResponses);
      result->responseMs = Median(responses);
      result->speechCpuMs = Median(cpu);
      result->speechSwitches = Median(switches);
      result->speechSoundThreadSwitches = Median(soundSwitches);
    }
    Stop(clock);
  }

  // The server's own path from a write to the first sample in the recording: a
  // running, empty stream of the benchmark's own (ServerPathProbe) asking for
  // `latencyMs`, written at moments spread over the server's cycles.
  void MeasureServerPath(MonitorRecorder& recorder, int latencyMs, std::vector<double>* arrivedMs, double* reportedMs) {
    ServerPathProbe probe;
    std::string error = probe.Start(server_.address, latencyMs);
    if (!error.empty()) {
      std::fprintf(stderr, "bench: %s: server path: %s\n", server_.name.c_str(), error.c_str());
      return;
    }
    std::this_thread::sleep_for(1s);  // set up, linked and running, waiting for data
    std::vector<double> reported;
    const std::vector<int16_t>& word = voices_.front().samples;
    const int trials = settings_.quick ? 5 : 24;
    for (int run = 0; run < trials; ++run) {
      // A pause that is no multiple of a cycle of either server, so the writes fall
      // on every phase of it.
      std::this_thread::sleep_for(std::chrono::microseconds(170'000 + 7'300 * run));
      const size_t from = FramesNow(recorder);
      const Clock::time_point written = Clock::now();
      const double latency = probe.Write(word);
      std::optional<size_t> first = WaitForSound(recorder, from, 3000);
      WaitForQuiet(recorder, 200, 5000);
      if (!first) continue;
      arrivedMs->push_back(Ms(recorder.ArrivalOfFrame(*first) - written));
      if (!std::isnan(latency)) reported.push_back(latency);
    }
    *reportedMs = Median(reported);
  }

  // The clock with Interval 1 on the real clock: each minute's start against its first
  // sample and its title. The minute's start is read on the wall clock and carried
  // over to the steady clock the recording and the X events are timed on.
  void MeasureMinutes(MonitorRecorder& recorder, Result* result) {
    fs::path config = Config("minute", 1, 1);
    if (x_.IsOpen()) x_.Watch();
    Child clock = Spawn(Command({}), ClockEnvironment(config), (work_ / "voices").string());
    unsigned long window = 0;
    if (x_.IsOpen()) window = x_.WaitForWindow(clock.pid, IsCaption, 10000).window;
    const int minutes = settings_.quick ? 2 : 6;
    for (int done = 0; done < minutes;) {
      const auto wallNow = std::chrono::system_clock::now();
      const Clock::time_point steadyNow = Clock::now();
      const auto sinceEpoch = wallNow.time_since_epoch();
      const auto next = std::chrono::ceil<std::chrono::minutes>(sinceEpoch);
      if (next - sinceEpoch < 2s) {  // too close to start listening before it
        std::this_thread::sleep_for(3s);
        continue;
      }
      const Clock::time_point start = steadyNow + std::chrono::duration_cast<Clock::duration>(next - sinceEpoch);
      std::this_thread::sleep_until(start - 1s);
      const size_t from = FramesNow(recorder);
      // The new minute as the title shows it, "hh:mm" of the local time.
      const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(next).count();
      std::tm local{};
      localtime_r(&seconds, &local);
      char minute[8];
      std::snprintf(minute, sizeof minute, "%02d:%02d", local.tm_hour, local.tm_min);
      if (window) {
        bool found = false;
        const Clock::time_point titled = x_.WaitForTitle(
            window, [&](const std::string& title) { return title.find(minute) != std::string::npos; }, 5000, &found);
        if (found) result->minuteTitleMs.push_back(Ms(titled - start));
      }
      std::optional<size_t> first = WaitForSound(recorder, from, 5000);
      if (first) {
        result->minuteRenderedMs.push_back(Ms(recorder.TimeOfFrame(*first) - start));
        result->minuteArrivedMs.push_back(Ms(recorder.ArrivalOfFrame(*first) - start));
        std::fprintf(stderr, "bench: %s: %s: first sample arrived %.1f ms after the minute's start\n",
                     server_.name.c_str(), minute, result->minuteArrivedMs.back());
      }
      WaitForQuiet(recorder, 300, 5000);
      ++done;
    }
    Stop(clock);
  }

  // The sound server's own wake-ups (context switches of all its processes' threads)
  // while the clock idles, against the same server with no client: a stream the
  // clock left running, or one that still asks for timing, keeps the server awake.
  void MeasureServerWakeups(Result* result) {
    const int seconds = settings_.quick ? 10 : 30;
    auto serverSwitches = [this] {
      long n = 0;
      for (pid_t pid : server_.processes) n += Between({}, SnapshotOf(pid)).switches;
      return n;
    };
    auto perMinute = [seconds](long switches) { return static_cast<double>(switches) * 60.0 / seconds; };
    // A desktop's PulseAudio suspends a sink that no running stream uses; the test
    // server loads no such module, so without it a corked stream that is merely
    // connected sets the null sink's tick rate. The module is loaded for these rows
    // alone, as a desktop has it (PipeWire suspends an idle sink by itself and refuses
    // the module, which is then left alone).
    const std::string pactl = FindExecutable("pactl");
    const std::map<std::string, std::string> serverEnv{{"PULSE_SERVER", server_.address}};
    const bool suspendLoaded =
        !pactl.empty() && Wait(Spawn({pactl, "load-module", "module-suspend-on-idle", "timeout=1"}, serverEnv)) == 0;
    // The floor: no client, and the sink suspended after its idle time.
    std::this_thread::sleep_for(8s);
    long before = serverSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    result->serverFloorWakeups = perMinute(serverSwitches() - before);

    // The clock with Interval 0, after one clicked announcement (its stream made,
    // played and kept), the pointer gone from its window.
    fs::path config = Config("server", 0, 1);
    if (x_.IsOpen()) x_.Watch();
    Child clock = Spawn(Command({}), ClockEnvironment(config), (work_ / "voices").string());
    unsigned long window = 0;
    if (x_.IsOpen()) window = x_.WaitForWindow(clock.pid, IsCaption, 10000).window;
    const Clock::time_point shown = Clock::now();
    WaitUntilIdle(clock.pid);
    if (window) {
      x_.Click(window, 110, 14);
      std::this_thread::sleep_for(3s);
      x_.MovePointerAway();
    }
    // The focus its window took at the start readies the sound for half a minute at
    // most, the pointer's leaving for a few seconds; then the sink may suspend.
    std::this_thread::sleep_until(std::max(shown + 36s, Clock::now() + 9s));
    before = serverSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    result->serverWakeups = perMinute(serverSwitches() - before);
    Stop(clock);
    if (suspendLoaded) Wait(Spawn({pactl, "unload-module", "module-suspend-on-idle"}, serverEnv));
  }

  // A pacat that is already running and connected, fed a word through a pipe: the
  // time from the write to the first sample, in the same recording as the clock's
  // response.
  void MeasurePacat(MonitorRecorder& recorder, Result* result) {
    if (pacat_.empty()) return;
    fs::path fifo = work_ / "pacat.fifo";
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    Child pacat = Spawn({pacat_, "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                         "--latency-msec=50", fifo.string()},
                        {{"PULSE_SERVER", server_.address}});
    int fd = open(fifo.c_str(), O_WRONLY);  // returns once pacat has opened its end
    if (fd < 0) {
      Stop(pacat);
      return;
    }
    std::this_thread::sleep_for(1s);  // connected, its stream waiting for data
    std::vector<double> responses;
    const std::vector<int16_t>& word = voices_.front().samples;
    for (int run = 0; run < (settings_.quick ? 3 : 7); ++run) {
      size_t from = FramesNow(recorder);
      Clock::time_point written = Clock::now();
      if (write(fd, word.data(), word.size() * sizeof(int16_t)) < 0) break;
      std::optional<size_t> first = WaitForSound(recorder, from, 3000);
      WaitForQuiet(recorder, 300, 5000);
      if (first) responses.push_back(Ms(recorder.ArrivalOfFrame(*first) - written));
    }
    close(fd);
    Stop(pacat);
    result->pacatResponseMs = Median(responses);
  }

  // The clock's start-up announcement fails at its first word, whose file is no WAVE
  // file, and the error box waits for the user: the clock's wake-ups meanwhile.
  void MeasureErrorBox(Result* result) {
    if (!x_.IsOpen()) return;
    fs::path config = Config("box", 0, 0, 0);
    x_.Watch();
    Child clock = Spawn(Command({}), ClockEnvironment(config), (work_ / "broken-voices").string());
    x_watch::WindowTimes main = x_.WaitForWindow(clock.pid, IsCaption, 10000);
    x_watch::WindowTimes box = x_.WaitForWindow(clock.pid, nullptr, 10000);
    if (main.window && box.window && box.window != main.window) {
      std::this_thread::sleep_for(2s);
      int seconds = settings_.quick ? 5 : 30;
      Snapshot before = SnapshotOf(clock.pid);
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      Usage underBox = MainThreadBetween(clock.pid, before, SnapshotOf(clock.pid));
      result->boxWakeupsPerMinute = static_cast<double>(underBox.switches) * 60.0 / seconds;
    } else {
      std::fprintf(stderr, "bench: %s: the error box did not appear\n", server_.name.c_str());
    }
    Stop(clock);
  }

  // Waits until start-up is over: a whole second in which the process used less
  // than 10 ms of CPU, after at least two seconds and for at most fifteen. On a
  // loaded machine start-up alone can take longer than two seconds.
  // Until the process has used less than 0.1 ms of CPU in 250 ms (the idle clock
  // wakes some 20 times a minute for much less), for at most 3 s.
  static void WaitForCpuToSettle(pid_t pid) {
    auto until = Clock::now() + 3s;
    double last = ProcessCpuMs(pid);
    while (Clock::now() < until) {
      std::this_thread::sleep_for(250ms);
      const double now = ProcessCpuMs(pid);
      if (!(now - last >= 0.1)) return;
      last = now;
    }
  }

  static void WaitUntilIdle(pid_t pid) {
    std::this_thread::sleep_for(2s);
    auto until = Clock::now() + 13s;
    Snapshot last = SnapshotOf(pid);
    while (Clock::now() < until) {
      std::this_thread::sleep_for(1s);
      Snapshot now = SnapshotOf(pid);
      if (Between(last, now).cpuMs < 10.0) return;
      last = now;
    }
  }

  void ReadMemory(pid_t pid, Result* result) {
    std::istringstream rollup(ReadFile(fs::path("/proc") / std::to_string(pid) / "smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
      double kib = 0;
      if (std::sscanf(line.c_str(), "Rss: %lf kB", &kib) == 1) result->rssMiB = kib / 1024;
      if (std::sscanf(line.c_str(), "Pss: %lf kB", &kib) == 1) result->pssMiB = kib / 1024;
    }
    std::map<std::string, double> byName;
    std::istringstream smaps(ReadFile(fs::path("/proc") / std::to_string(pid) / "smaps"));
    std::string current = "[anonymous]";
    for (std::string line; std::getline(smaps, line);) {
      double kib = 0;
      if (std::sscanf(line.c_str(), "Pss: %lf kB", &kib) == 1) {
        byName[current] += kib;
      } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                 line.find('-') < line.find(' ')) {
        // "start-end perms offset dev inode [path]"
        std::istringstream fields(line);
        std::string range, perms, offset, dev, inode, path;
        fields >> range >> perms >> offset >> dev >> inode >> path;
        current = path.empty() ? "[anonymous]" : fs::path(path).filename().string();
        if (path.size() > 1 && path[0] == '[') current = path;
      }
    }
    std::vector<std::pair<std::string, double>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > 8) sorted.resize(8);
    result->memoryByMapping = sorted;
  }

  // How long the clock takes to end once asked, after it has spoken: "Close" from its
  // context menu (a right click, then the item's mnemonic) and SIGTERM. The time runs
  // from just before the request is sent (xdotool's own start included) to the
  // moment the process can be reaped.
  void MeasureExit(MonitorRecorder& recorder, Result* result) {
    fs::path config = Config("exit", 0, 0);
    std::vector<double> closes, terms;
    for (int run = 0; run < 3; ++run) {
      for (bool viaMenu : {true, false}) {
        if (viaMenu && (settings_.display.empty() || xdotool_.empty())) continue;
        size_t from = FramesNow(recorder);
        Child clock = Spawn(Command({}), ClockEnvironment(config), (work_ / "voices").string());
        std::map<std::string, std::string> xenv = {{"DISPLAY", settings_.display}};
        std::string window;
        if (viaMenu) {
          fs::path found = work_ / "exit-window.txt";
          Wait(Spawn({xdotool_, "search", "--sync", "--onlyvisible", "--name", "[0-9][0-9]:[0-9][0-9]"}, xenv, {},
                     found.string()),
               nullptr, 10000);
          std::istringstream(ReadFile(found)) >> window;
        }
        // Spoken first, so that the sound stream exists and has played.
        WaitForSound(recorder, from, 10000);
        WaitForQuiet(recorder, 300, 10000);
        Clock::time_point asked;
        if (viaMenu) {
          if (window.empty()) {
            Stop(clock);
            continue;
          }
          Wait(Spawn({xdotool_, "mousemove", "--window", window, "110", "14", "click", "3"}, xenv));
          std::this_thread::sleep_for(500ms);
          asked = Clock::now();
          Wait(Spawn({xdotool_, "key", "c"}, xenv));
        } else {
          asked = Clock::now();
          kill(clock.pid, SIGTERM);
        }
        int status = 0;
        auto until = Clock::now() + 5s;
        pid_t done = 0;
        while ((done = waitpid(clock.pid, &status, WNOHANG)) == 0 && Clock::now() < until)
          std::this_thread::sleep_for(1ms);
        Clock::time_point ended = Clock::now();
        if (done != clock.pid) {
          std::fprintf(stderr, "bench: the clock did not end within 5 s of %s\n", viaMenu ? "Close" : "SIGTERM");
          Stop(clock);
          (viaMenu ? closes : terms).push_back(5000);
          continue;
        }
        fake_time::RemoveObjectsOf(clock.pid);
        (viaMenu ? closes : terms).push_back(Ms(ended - asked));
      }
    }
    result->closeExitMs = Median(closes);
    result->termExitMs = Median(terms);
  }

  void MeasureEspeak(MonitorRecorder& recorder, Result* result) {
    if (espeak_.empty()) return;
    std::vector<double> latency, cpu;
    for (int run = 0; run < (settings_.quick ? 2 : 5); ++run) {
      size_t from = FramesNow(recorder);
      Child speaker = Spawn({espeak_, "-v", "en", "It is nine oh five"},
                            {{"PULSE_SERVER", server_.address}, {"XDG_RUNTIME_DIR", (work_ / "runtime").string()}});
      std::optional<size_t> first = WaitForSound(recorder, from, 5000);
      double cpuMs = NAN;
      Wait(speaker, &cpuMs);
      cpu.push_back(cpuMs);
      WaitForQuiet(recorder, 300, 5000);
      if (first) latency.push_back(Ms(recorder.ArrivalOfFrame(*first) - speaker.started));
    }
    result->espeakLatencyMs = Median(latency);
    result->espeakCpuMs = Median(cpu);
  }

  Settings settings_;
  fs::path work_;
  ServerSpec server_;
  std::vector<Voice> voices_;
  std::string faketime_, espeak_, paplay_, pacat_, xdotool_;
  x_watch::Display x_;
};

// --- The table -----------------------------------------------------------------------

std::string Number(double v, int decimals = 1) {
  if (std::isnan(v)) return "n/a";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

std::string LoadAverage() {
  std::istringstream in(ReadFile("/proc/loadavg"));
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " / " + five + " / " + fifteen;
}

void PrintTable(const Settings& settings, const std::vector<Result>& results, const std::string& loadBefore) {
  std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  std::string cpu = "unknown processor";
  std::istringstream info(ReadFile("/proc/cpuinfo"));
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  std::printf("HourHerald benchmark, %s, %s, %ld cores%s%s\n", date, cpu.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
              settings.quick ? ", quick run" : "", settings.only.empty() ? "" : ", some rows only");
  std::printf("Load average (1 / 5 / 15 min): %s at the start, %s at the end\n\n", loadBefore.c_str(),
              LoadAverage().c_str());
  std::printf("| measurement |");
  for (const ServerSpec& s : settings.servers) std::printf(" %s |", s.name.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < settings.servers.size(); ++i) std::printf("---|");
  std::printf("\n");
  auto row = [&](const std::string& name, auto cell) {
    std::printf("| %s |", name.c_str());
    for (const Result& r : results) std::printf(" %s |", r.reachable ? cell(r).c_str() : "no server");
    std::printf("\n");
  };
  auto joins = [](const GapStats& g) {
    return Number(g.Median(), 2) + " / " + Number(g.Max(), 2) + " ms over " + std::to_string(g.gaps.size()) + " joins";
  };
  const std::string block = std::to_string(kRecordBlockMs);
  row("word joins of `--speak`, median / max", [&](const Result& r) { return joins(r.speech); });
  row("words heard, cut, missing", [](const Result& r) {
    return std::to_string(r.speech.words) + ", " + std::to_string(r.speech.cut) + ", " +
           std::to_string(r.speech.missing);
  });
  row("silence inside words (server underruns)", [](const Result& r) { return Number(r.speech.insideMs, 1) + " ms"; });
  row("paplay once per word: joins, median / max", [&](const Result& r) { return joins(r.perWord); });
  row("paplay of the words joined in one file: joins", [&](const Result& r) { return joins(r.reference); });
  row("response: click (XTEST, pressed 50 ms after the pointer came) to first sample, " + block + " ms blocks",
      [](const Result& r) { return Number(r.responseMs) + " ms"; });
  row("response: pointer on the button 1 s, then click (XTEST) to first sample, " + block + " ms blocks",
      [](const Result& r) { return Number(r.pointedResponseMs) + " ms"; });
  row("running pacat: write to first sample, " + block + " ms blocks",
      [](const Result& r) { return Number(r.pacatResponseMs) + " ms"; });
  row("start-up: process start to caption on screen", [](const Result& r) { return Number(r.captionMs) + " ms"; });
  row("start-up: bare Qt window, start to first paint", [](const Result& r) { return Number(r.bareWindowMs) + " ms"; });
  row("start-up: a minimal libpulse client (no Qt), start to first sample, 25 ms blocks",
      [](const Result& r) { return Number(r.pulseFloorMs) + " ms"; });
  row("start-up: process start to first sample, " + block + " ms blocks",
      [](const Result& r) { return Number(r.startupSoundMs) + " ms"; });
  row("CPU for one announcement of the running clock (clicked), whole process",
      [](const Result& r) { return Number(r.speechCpuMs) + " ms"; });
  row("context switches per clicked announcement: all threads / the sound thread",
      [](const Result& r) { return Number(r.speechSwitches, 0) + " / " + Number(r.speechSoundThreadSwitches, 0); });
  row("CPU for one `--speak`", [](const Result& r) { return Number(r.speakCpuMs) + " ms"; });
  row("CPU of paplay once per word, same words", [](const Result& r) { return Number(r.paplayPerWordCpuMs) + " ms"; });
  row("CPU against paplay once per word: clicked announcement / `--speak`", [](const Result& r) {
    return Number(r.speechCpuMs / r.paplayPerWordCpuMs, 2) + " / " + Number(r.speakCpuMs / r.paplayPerWordCpuMs, 2);
  });
  row("`--version`: start to end / CPU",
      [](const Result& r) { return Number(r.versionMs) + " / " + Number(r.versionCpuMs) + " ms"; });
  row("exit: Close / SIGTERM to the end of the process",
      [](const Result& r) { return Number(r.closeExitMs) + " / " + Number(r.termExitMs) + " ms"; });
  row("espeak-ng sentence: first sample / CPU",
      [](const Result& r) { return Number(r.espeakLatencyMs) + " / " + Number(r.espeakCpuMs) + " ms"; });
  row("idle CPU (Interval=0), per hour", [](const Result& r) { return Number(r.idleCpuMs * 60 / 1000, 3) + " s"; });
  row("a bare thread woken by poll 20 times a minute, CPU per hour",
      [](const Result& r) { return Number(r.bareWakeCpuMs * 60 / 1000, 3) + " s"; });
  row("a bare Qt window woken by a timer 20 times a minute, CPU per hour / wake-ups per minute",
      [](const Result& r) { return Number(r.bareQtWakeCpuMs * 60 / 1000, 3) + " s / " + Number(r.bareQtWakeups, 0); });
  row("idle wake-ups per minute", [](const Result& r) { return Number(r.wakeupsPerMinute, 0); });
  row("idle wake-ups per minute: main thread / sound thread",
      [](const Result& r) { return Number(r.idleMainWakeups, 1) + " / " + Number(r.idleSoundWakeups, 1); });
  auto spread = [](const std::vector<double>& v, const char* what = "minutes") {
    if (v.empty()) return std::string("n/a");
    return Number(Median(v)) + " / " + Number(*std::max_element(v.begin(), v.end())) + " ms over " +
           std::to_string(v.size()) + " " + what;
  };
  row("server's own path: write to first sample of a running empty stream at 10 ms latency, arrived in " + block +
          " ms blocks, median / max (the sink's latency the server reports)",
      [&](const Result& r) {
        return spread(r.pathArrived10Ms, "writes") + " (" + Number(r.pathReported10Ms) + " ms)";
      });
  row("server's own path: the same at 50 ms latency, the clock's", [&](const Result& r) {
    return spread(r.pathArrived50Ms, "writes") + " (" + Number(r.pathReported50Ms) + " ms)";
  });
  row("Interval=1: first sample after the minute's start, rendered, median / max",
      [&](const Result& r) { return spread(r.minuteRenderedMs); });
  row("Interval=1: first sample after the minute's start, arrived in " + block + " ms blocks, median / max",
      [&](const Result& r) { return spread(r.minuteArrivedMs); });
  row("Interval=1: title shows the new minute, after its start, median / max",
      [&](const Result& r) { return spread(r.minuteTitleMs); });
  row("main-thread wake-ups per minute while an error box waits",
      [](const Result& r) { return Number(r.boxWakeupsPerMinute, 0); });
  row("idle sound server wake-ups per minute (clock idle, not pointed at; idle sinks suspended as on a desktop): with "
      "the clock / no client",
      [](const Result& r) { return Number(r.serverWakeups, 0) + " / " + Number(r.serverFloorWakeups, 0); });
  row("memory RSS / PSS", [](const Result& r) { return Number(r.rssMiB) + " / " + Number(r.pssMiB) + " MiB"; });
  for (const Result& r : results) {
    if (!r.reachable || r.memoryByMapping.empty()) continue;
    std::printf("\nWhere the idle clock's PSS goes (%s):",
                settings.servers[static_cast<size_t>(&r - results.data())].name.c_str());
    for (const auto& [name, kib] : r.memoryByMapping) std::printf(" %s %.1f MiB;", name.c_str(), kib / 1024);
    std::printf("\n");
    break;
  }
}

int PrintUsageAndFail() {
  std::fprintf(stderr,
               "usage: hh_bench --program PATH [--bare-window PATH] [--pulse-floor PATH] --server NAME=ADDRESS... "
               "[--server-processes NAME=PID,...]... [--display :N] [--quick] [--only GROUP,...]\n"
               "(groups: joins speak startup clock minute path pacat box exit espeak server)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--program") {
      settings.program = value();
    } else if (a == "--bare-window") {
      settings.bareWindow = value();
    } else if (a == "--pulse-floor") {
      settings.pulseFloor = value();
    } else if (a == "--server") {
      std::string nameAndAddress = value();
      size_t eq = nameAndAddress.find('=');
      if (eq == std::string::npos) return PrintUsageAndFail();
      settings.servers.push_back({nameAndAddress.substr(0, eq), nameAndAddress.substr(eq + 1)});
    } else if (a == "--server-processes") {
      // NAME=PID,PID: the processes of the server named NAME by an earlier --server.
      std::string entry = value();
      size_t eq = entry.find('=');
      auto it = std::find_if(settings.servers.begin(), settings.servers.end(),
                             [&](const ServerSpec& server) { return server.name == entry.substr(0, eq); });
      if (eq == std::string::npos || it == settings.servers.end()) return PrintUsageAndFail();
      std::istringstream list(entry.substr(eq + 1));
      for (std::string pid; std::getline(list, pid, ',');) it->processes.push_back(static_cast<pid_t>(std::stol(pid)));
    } else if (a == "--display") {
      settings.display = value();
    } else if (a == "--quick") {
      settings.quick = true;
    } else if (a == "--only") {
      std::istringstream list(value());
      for (std::string group; std::getline(list, group, ',');) {
        if (std::find(std::begin(kGroups), std::end(kGroups), group) == std::end(kGroups)) return PrintUsageAndFail();
        settings.only.push_back(group);
      }
      if (settings.only.empty()) return PrintUsageAndFail();
    } else {
      return PrintUsageAndFail();
    }
  }
  if (settings.program.empty() || settings.servers.empty()) return PrintUsageAndFail();
  settings.program = fs::absolute(settings.program).string();

  char pattern[] = "/tmp/hh-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  fs::path work = pattern;
  fs::create_directories(work / "runtime");
  fs::permissions(work / "runtime", fs::perms::owner_all);
  std::vector<Result> results;
  std::string loadBefore = LoadAverage();
  {
    Bench bench(settings, work);
    for (const ServerSpec& s : settings.servers) {
      std::fprintf(stderr, "bench: measuring on %s\n", s.name.c_str());
      results.push_back(bench.Run(s));
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  PrintTable(settings, results, loadBefore);

  const Result& first = results.front();
  int status = 0;
  if (!first.reachable) {
    std::fprintf(stderr, "bench: %s could not be reached\n", settings.servers.front().name.c_str());
    status = 1;
  } else if (settings.quick) {
    if (settings.Measures("joins") && !(first.speech.Median() <= 5.0)) {
      std::fprintf(stderr, "bench: median word gap on %s is above 5 ms\n", settings.servers.front().name.c_str());
      status = 1;
    }
    for (double exitMs : {first.closeExitMs, first.termExitMs}) {
      if (exitMs > 300.0) {
        std::fprintf(stderr, "bench: the clock took %.0f ms to end on %s, more than 300 ms\n", exitMs,
                     settings.servers.front().name.c_str());
        status = 1;
      }
    }
    if (settings.Measures("joins") && (first.speech.cut > 0 || first.speech.missing > 0 || first.speech.words == 0)) {
      std::fprintf(stderr, "bench: words were cut or missing on %s\n", settings.servers.front().name.c_str());
      status = 1;
    }
  }
  return status;
}
