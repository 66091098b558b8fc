// Tools of the command-line tests: running the real program under libfaketime, temporary folders, WAVE files and a recording of the test sound server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_tone.h"

namespace cli_test {

// The program built by this tree and its generated voice folder.
std::string ProgramPath();
std::string GeneratedVoiceFolder();
// Where the program looks for the voices of its own installation: share/hourherald/voices
// in the folder above the program's.
std::string InstalledVoiceFolder();

struct RunResult {
  int status = -1;        // exit status; -1 when it did not exit normally
  bool timedOut = false;  // killed after the time limit
  long elapsedMs = 0;     // from the start to the end of the run
  std::string out;        // standard output
  std::string err;        // standard error
};

struct RunRequest {
  std::vector<std::string> arguments;  // after the program's name
  std::string folder;                  // working directory (the voice folder)
  std::string configHome;              // XDG_CONFIG_HOME of the program (its settings folder's parent)
  std::string fakeTime;                // "2024-03-05 07:09:20": the clock starts there and runs
  std::vector<std::pair<std::string, std::string>> environment;  // added or replaced
  int timeoutMs = 30000;
  std::string program;  // the program to run; empty: ProgramPath()
};

// Runs `hourherald ARGS...` (no shell) with TZ=UTC, its clock set to `fakeTime` by
// libfaketime (the real time when that is empty), and collects its outputs and
// exit status.
RunResult RunProgram(const RunRequest& request);

// A new empty folder, removed with everything in it at the end of its life.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// Writes `text` as Horavox.ini into the program's settings folder under `configHome`.
void WriteSettings(const std::string& configHome, const std::string& text);
// The names of the WAVE files in the generated voice folder, sorted.
std::vector<std::string> GeneratedVoiceNames();
// Makes an empty file of each name in `folder`.
void MakeEmptyFiles(const std::string& folder, const std::vector<std::string>& names);

// --- WAVE files -------------------------------------------------------------

using test_sound::kChannels;
using test_sound::kRate;
using test_sound::Tone;

// One RIFF chunk: id, 32-bit little-endian size, body, and the pad byte of an odd size.
std::string Chunk(const std::string& id, const std::string& body);
// A PCM format chunk body of 16 bytes.
std::string PcmFormat(int channels, int rate, int bits, int formatTag = 1);
// "RIFF" size "WAVE" followed by the chunks.
std::string RiffWave(const std::string& chunks);
// A whole PCM file of the samples (16-bit stereo at kRate).
std::string WaveFile(const std::vector<int16_t>& samples);

// --- Recording ----------------------------------------------------------------

// Records the monitor of the test server's null sink with parec, from Start() until
// Stop(), in the sink's own format.
class MonitorRecording {
 public:
  MonitorRecording() = default;
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;
  // Empty on success (the first samples have arrived), else what failed.
  std::string Start();
  void Stop();
  std::vector<int16_t> Samples() const;
  // Waits until something has been heard and then `quietMs` of silence, or until
  // `timeoutMs` pass; whether it came. The sink renders silence all the time, so the
  // silence shows that whatever played before it is whole in the recording, however
  // late a busy machine lets parec write it.
  bool AwaitQuiet(int quietMs, int timeoutMs = 10000) const;

 private:
  TempFolder folder_;
  pid_t pid_ = -1;
};

// Where `sound` begins in `recording` at or after frame `from`, skipping silent
// frames, and whether all of it follows, frame for frame. Silent frames inside it (a
// busy machine's underrun) are skipped, not failed.
struct Match {
  bool exact = false;
  size_t start = 0;       // its first frame
  size_t end = 0;         // the frame after its last one, when exact
  size_t mismatchAt = 0;  // index into `sound` of the first frame that differs
  size_t recordedAt = 0;  // the recording's frame there; the frame count when the recording ran out
};
Match FindSound(const std::vector<int16_t>& recording, size_t from, const std::vector<int16_t>& sound);
// The first non-silent frame at or after `from`; the frame count when there is none.
size_t FirstSound(const std::vector<int16_t>& recording, size_t from);

}  // namespace cli_test
