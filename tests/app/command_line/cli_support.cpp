// Tools of the command-line tests: the program under libfaketime, folders, WAVE files and parec recordings.
#include "tests/app/command_line/cli_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/fake_time.h"
#include "tests/support/riff.h"
#include "tests/support/spawn.h"

// Starts the program or parec as a child process with its output sent to files in a temporary
// folder, and reads those files back as the result. RunProgram waits for its child to end, whereas
// MonitorRecording leaves parec running between Start and Stop and rereads the growing file
// whenever samples are wanted. FindSound and AwaitQuiet then work on frames of that recording, a
// frame being one sample per channel. The WAVE helpers pass their work on to the riff functions.
extern char** environ;

namespace cli_test {

namespace fs = std::filesystem;

std::string ProgramPath() { return HH_PROGRAM; }
std::string GeneratedVoiceFolder() { return HH_VOICE_DIR; }

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts argv with the given environment and output files; returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            const std::string& folder, const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> entries;
  for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
  return spawn_process::Start(argv, entries, folder, outPath, errPath);
}

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> result;
  for (char** e = environ; *e; ++e) {
    const char* equals = std::strchr(*e, '=');
    // Splits at the first "=", since a value may contain more of them: "A=b=c" gives key "A" and
    // value "b=c". An entry without "=" is dropped.
    if (equals) result[std::string(*e, static_cast<size_t>(equals - *e))] = equals + 1;
  }
  return result;
}

}  // namespace

// Resolves symbolic links first, then drops the file name and its folder: /x/bin/hourherald gives
// /x/share/hourherald/voices. canonical throws if the program does not exist.
std::string InstalledVoiceFolder() {
  return std::filesystem::canonical(ProgramPath()).parent_path().parent_path().string() + "/share/hourherald/voices";
}

RunResult RunProgram(const RunRequest& request) {
  RunResult result;
  TempFolder outputs;
  std::map<std::string, std::string> environment = CurrentEnvironment();
  environment["TZ"] = "UTC";
  // A sanitizer build must tolerate libfaketime being loaded before its runtime.
  environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  if (!request.configHome.empty()) environment["XDG_CONFIG_HOME"] = request.configHome;
  // The voices are looked for beyond the working directory in the user's and the
  // system's data folders, and the language of a first start is the locale's: both
  // are kept to the test's own folders and language unless the test says otherwise.
  const std::string dataRoot = request.configHome.empty() ? "/nonexistent" : request.configHome;
  environment["XDG_DATA_HOME"] = dataRoot + "/data";
  environment["XDG_DATA_DIRS"] = dataRoot + "/system";
  environment.erase("LC_ALL");
  environment.erase("LC_MESSAGES");
  environment["LANG"] = "C";
  for (const auto& [key, value] : request.environment) environment[key] = value;

  if (!request.fakeTime.empty()) {
    std::string library = fake_time::Library();
    std::string offset = fake_time::OffsetTo(request.fakeTime);
    if (library.empty() || offset.empty()) {
      result.err = library.empty() ? "libfaketime is not installed" : "bad fake time: " + request.fakeTime;
      return result;
    }
    environment["LD_PRELOAD"] = library;
    environment["FAKETIME"] = offset;
    // In a sanitizer build, LeakSanitizer's check at exit stops every thread from a
    // thread of its own; when the program has loaded Qt (the catalogue of another
    // language), that check under libfaketime often ends in glibc's abort "The futex
    // facility returned an unexpected error code", after the program's work is done.
    // The leak check is left to the runs without libfaketime and to valgrind's run.
    environment["ASAN_OPTIONS"] += ":detect_leaks=0";
  }

  std::vector<std::string> argv = {request.program.empty() ? ProgramPath() : request.program};
  argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
  pid_t pid = Spawn(argv, environment, request.folder, outputs / "out", outputs / "err");
  if (pid < 0) {
    result.err = "could not start " + ProgramPath();
    return result;
  }
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + std::chrono::milliseconds(request.timeoutMs);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fake_time::RemoveObjectsOf(pid);
  result.elapsedMs = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadWhole(outputs / "out");
  result.err = ReadWhole(outputs / "err");
  return result;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "hh-cli-test.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place. On failure `path_` stays empty, which
  // tells the destructor that there is nothing to remove.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The overload with an error code is used because an exception leaving a destructor would end
  // the test program.
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteSettings(const std::string& configHome, const std::string& text) {
  fs::create_directories(configHome + "/hourherald");
  WriteFile(configHome + "/hourherald/Horavox.ini", text);
}

std::vector<std::string> GeneratedVoiceNames() {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that is missing gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(GeneratedVoiceFolder(), error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.size() > 4 && name.ends_with(".wav")) names.push_back(name);
  }
  // A directory is listed in no particular order, so sorting makes the result the same on each
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

void MakeEmptyFiles(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) WriteFile(folder + "/" + name, "");
}

// --- WAVE files -------------------------------------------------------------

std::string Chunk(const std::string& id, const std::string& body) { return riff::Chunk(id, body); }

// The format tag comes last here but first in riff::PcmFormat.
std::string PcmFormat(int channels, int rate, int bits, int formatTag) {
  return riff::PcmFormat(static_cast<uint16_t>(formatTag), static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                         static_cast<uint16_t>(bits));
}

std::string RiffWave(const std::string& chunks) { return riff::Riff(chunks); }

std::string WaveFile(const std::vector<int16_t>& samples) {
  return riff::PcmWave(riff::SampleBytes(samples), kChannels, kRate, 16);
}

// --- Recording ----------------------------------------------------------------

MonitorRecording::~MonitorRecording() { Stop(); }

std::string MonitorRecording::Start() {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) return "PULSE_SERVER is not set";
  std::vector<std::string> argv = {"parec",
                                   std::string("--server=") + server,
                                   "--device=hh_null.monitor",
                                   "--format=s16le",
                                   "--rate=44100",
                                   "--channels=2",
                                   "--raw",
                                   "--latency-msec=20"};
  // A server starved of the processor by a busy machine refuses new connections while
  // its short queue of them is full, at times for more than a second; the recorder,
  // which only measures, tries again for about 10 s before it gives up.
  std::string ended;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pid_ = Spawn(argv, CurrentEnvironment(), "", folder_ / "recording", folder_ / "parec.err");
    if (pid_ < 0) return "parec could not be started";
    // The null sink renders silence all the time: the first bytes show that the
    // recording runs.
    bool exited = false;
    for (int i = 0; i < 500 && !exited; ++i) {
      struct stat info {};
      if (stat((folder_ / "recording").c_str(), &info) == 0 && info.st_size >= 4 * 441) return "";
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exited = true;
        ended = "parec ended: " + ReadWhole(folder_ / "parec.err");
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!exited) return "parec recorded nothing within 5 s";
    if (ended.find("Connection refused") == std::string::npos) return ended;
  }
  return ended;
}

// Does nothing when no recorder runs, so it can be called before the destructor calls it again.
// Waiting for parec to exit means that the file no longer grows afterwards.
void MonitorRecording::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::vector<int16_t> MonitorRecording::Samples() const {
  std::string bytes = ReadWhole(folder_ / "recording");
  // parec may be in the middle of a write, so an odd last byte is dropped: 7 bytes give 3 samples.
  std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

namespace {
bool Silent(const std::vector<int16_t>& samples, size_t frame) {
  return samples[kChannels * frame] == 0 && samples[kChannels * frame + 1] == 0;
}
}  // namespace

// Rereads the whole recording every 20 ms and measures the silence after its last sounding frame.
// The recording is examined before the deadline, so even a timeout of 0 gets one look.
bool MonitorRecording::AwaitQuiet(int quietMs, int timeoutMs) const {
  const size_t quietFrames = static_cast<size_t>(quietMs) * kRate / 1000;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::vector<int16_t> samples = Samples();
    size_t frames = samples.size() / kChannels;
    size_t last = frames;  // the last sounding frame, if any
    for (size_t i = frames; i-- > 0;)
      if (!Silent(samples, i)) {
        last = i;
        break;
      }
    // `last` equal to `frames` means that nothing has sounded yet, which does not count as quiet.
    // With 1000 frames and the last sound at 399, 1000 - 399 - 1 = 600 frames are silent.
    if (last < frames && frames - last - 1 >= quietFrames) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

size_t FirstSound(const std::vector<int16_t>& recording, size_t from) {
  size_t frames = recording.size() / kChannels;
  size_t i = from;
  while (i < frames && Silent(recording, i)) ++i;
  return i;
}

// Walks the recording and `sound` together from the first sounding frame, and stops at the first
// difference. Silent recorded frames are skipped before comparing, so `sound` must not contain a
// frame with both channels zero: it could not be matched.
Match FindSound(const std::vector<int16_t>& recording, size_t from, const std::vector<int16_t>& sound) {
  Match match;
  size_t frames = recording.size() / kChannels;
  size_t soundFrames = sound.size() / kChannels;
  size_t at = FirstSound(recording, from);
  match.start = at;
  size_t k = 0;
  while (k < soundFrames && at < frames) {
    if (Silent(recording, at)) {
      ++at;
      continue;
    }
    if (recording[kChannels * at] != sound[kChannels * k] || recording[kChannels * at + 1] != sound[kChannels * k + 1])
      break;
    ++k;
    ++at;
  }
  // On an exact match this is the frame count of `sound`; otherwise it is the number of frames
  // that matched before the difference or the end of the recording.
  match.mismatchAt = k;
  match.recordedAt = at;
  // An empty `sound` is not a match, although the loop has nothing left to compare.
  match.exact = k == soundFrames && soundFrames > 0;
  if (match.exact) match.end = at;
  return match;
}

}  // namespace cli_test
