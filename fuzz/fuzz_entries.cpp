// Runs one fuzz input through the WAVE player, the settings file or the time texts, and checks what must hold after it.
#include "fuzz/fuzz_entries.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
// libstdc++ 12's regex automaton trips -Wmaybe-uninitialized under the sanitizer build's
// optimisation; the warning is in the library's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <vector>

#include "app/winmain.h"
#include "platform/backend.h"
#include "platform/inspection.h"
#include "platform/sim/sim_backend.h"
#include "platform/window_model.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "state/program_state.h"

namespace fuzzing {

namespace {

// A private folder for the files the inputs become; removed when the process ends.
// The name is kept on the heap: the exit handler runs after static objects are gone.
const std::string& WorkFolder() {
  static const std::string* folder = [] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* name = new std::string(std::string(base) + "/hh-fuzz-XXXXXX");
    if (!mkdtemp(name->data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return name;
  }();
  return *folder;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// The simulation with a fresh program: state reset, one main window of the program's
// class. The back end outlives every input, so it is made once.
SimBackend& FreshProgram() {
  static SimBackend* sim = new SimBackend;
  ResetProgramState();
  sim->Start(1997, 3, 5, 9, 0, 0);
  sim->StopAfterMs(INT64_MAX / 4);  // a sound may last as long as its header claims
  sim->messageBoxCloseMs = 10;
  WNDCLASS wc{};
  wc.lpfnWndProc = WNDPROC;
  wc.hInstance = &kProgramResources;
  wc.lpszClassName = kAppName;
  RegisterClass(&wc);
  g_State.hInstance = &kProgramResources;
  g_State.hwndMain = CreateWindow(kAppName, kAppName, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 222, 49, nullptr, nullptr, &kProgramResources, nullptr);
  return *sim;
}

std::string CheckNothingHeld(SimBackend& sim) {
  if (LiveMemoryBlocks() != 0) return "memory blocks are left allocated: " + std::to_string(LiveMemoryBlocks());
  if (OpenMmioFiles() != 0) return "RIFF files are left open: " + std::to_string(OpenMmioFiles());
  if (sim.Wave().OpenStreams() != 0) return "wave streams are left open";
  if (g_State.hWaveOut != nullptr) return "hWaveOut is not 0 with no playback under way";
  if (g_State.StepDue != 1) return "StepDue is not 1 afterwards";
  if (g_State.DeviceIdle != 1) return "DeviceIdle is not 1 afterwards";
  if (!OpenMessageBoxes().empty()) return "a message box is still open";
  return "";
}

bool IsFlag(int16_t v) { return v == 0 || v == 1; }

bool IsClockTime(const char* text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (std::strlen(text) != 5 || text[2] != ':') return false;
  if (!digit(text[0]) || !digit(text[1]) || !digit(text[3]) || !digit(text[4])) return false;
  int hours = (text[0] - '0') * 10 + (text[1] - '0');
  int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  return hours < 24 && minutes < 60;
}

std::string CheckRanges(const Settings& set) {
  if (!IsFlag(set.TwelveHourDisplay)) return "TwelveHourDisplay out of range";
  if (set.Interval < 0 || set.Interval > 60) return "Interval out of range";
  if (set.Language < 0 || set.Language > 4) return "Language out of range";
  if (!IsFlag(set.AlarmEnabled)) return "AlarmEnabled out of range";
  if (strnlen(set.AlarmWave, sizeof set.AlarmWave) >= sizeof set.AlarmWave) return "AlarmWave not terminated";
  // A name whose file is missing is kept: the alarm then rings with the built-in sound.
  if (set.AlarmEnabled && set.AlarmWave[0] == '\0') return "the alarm is on without a file";
  if (!IsClockTime(set.AlarmTime)) return std::string("AlarmTime is not hh:mm: ") + set.AlarmTime;
  if (!IsFlag(set.NoItIs)) return "NoItIs out of range";
  if (!IsFlag(set.NoTimeAtStartUp)) return "NoTimeAtStartUp out of range";
  if (!IsFlag(set.NoMessageOnError)) return "NoMessageOnError out of range";
  if (!IsFlag(set.ShowCurrentDate)) return "ShowCurrentDate out of range";
  return "";
}

std::string CompareSettings(const Settings& a, const Settings& b) {
  if (a.TwelveHourDisplay != b.TwelveHourDisplay) return "TwelveHourDisplay";
  if (a.Interval != b.Interval) return "Interval";
  if (a.Language != b.Language) return "Language";
  if (a.AlarmEnabled != b.AlarmEnabled) return "AlarmEnabled";
  if (std::strcmp(a.AlarmWave, b.AlarmWave) != 0) return "AlarmWave";
  if (std::strcmp(a.AlarmTime, b.AlarmTime) != 0) return "AlarmTime";
  if (a.NoItIs != b.NoItIs) return "NoItIs";
  if (a.NoTimeAtStartUp != b.NoTimeAtStartUp) return "NoTimeAtStartUp";
  if (a.NoMessageOnError != b.NoMessageOnError) return "NoMessageOnError";
  if (a.ShowCurrentDate != b.ShowCurrentDate) return "ShowCurrentDate";
  return "";
}

// hh:mm of a typed time, written independently of NormalizeTime, or "" for a text that
// is no time: an hour of one or two digits alone, before "h", or before a minute of two
// digits after ":", ".", ",", "h" or blanks; or three or four digits as HMM or HHMM;
// then "am" or "pm" (dots allowed) for an hour of 1 to 12; blanks around all of it.
std::string ExpectedClockTime(const std::string& text) {
  static const std::regex kForm(
      "[ \t]*(?:([0-9]{1,2})(?:[ \t]*[:.,hH][ \t]*([0-9]{2})|[ \t]+([0-9]{2})|[ \t]*[hH])?|([0-9]{3,4}))"
      "[ \t]*(?:([aApP])\\.?[mM]\\.?)?[ \t]*");
  std::smatch match;
  if (!std::regex_match(text, match, kForm)) return "";
  int hours = 0;
  int minutes = 0;
  if (match[4].matched) {
    const std::string digits = match[4];
    hours = std::stoi(digits.substr(0, digits.size() - 2));
    minutes = std::stoi(digits.substr(digits.size() - 2));
  } else {
    hours = std::stoi(match[1]);
    if (match[2].matched) minutes = std::stoi(match[2]);
    if (match[3].matched) minutes = std::stoi(match[3]);
  }
  if (minutes > 59) return "";
  if (match[5].matched) {
    if (hours < 1 || hours > 12) return "";
    hours = hours % 12 + (match[5].str() == "p" || match[5].str() == "P" ? 12 : 0);
  } else if (hours > 23) {
    return "";
  }
  char out[6] = {static_cast<char>('0' + hours / 10),   static_cast<char>('0' + hours % 10),   ':',
                 static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10), '\0'};
  return out;
}

// Blanks and tabs, one sign, then digits; the value saturated to the range of long.
long ExpectedNumber(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // The magnitude is kept in unsigned 64 bits and capped just past what a long holds.
  const unsigned long long cap = static_cast<unsigned long long>(LONG_MAX) + 1;
  unsigned long long magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (magnitude > cap / 10) {
      magnitude = cap;  // one more digit leaves the range in any case
      continue;
    }
    magnitude = magnitude * 10 + static_cast<unsigned>(text[at] - '0');
    if (magnitude > cap) magnitude = cap;
  }
  if (negative) return magnitude >= cap ? LONG_MIN : -static_cast<long>(magnitude);
  return magnitude >= cap ? LONG_MAX : static_cast<long>(magnitude);
}

}  // namespace

std::string PlayWaveBytes(const uint8_t* data, size_t size, Messages messages) {
  const std::string path = WorkFolder() + "/input.wav";
  if (!WriteBytes(path, data, size)) return "cannot write the input file";
  SimBackend& sim = FreshProgram();
  if (!g_State.hwndMain) return "cannot create the main window";
  g_State.settings.NoMessageOnError = messages == Messages::Suppressed ? 1 : 0;

  // As the alarm does: DeviceIdle cleared first; and StepDue as the sequencer leaves it.
  g_State.DeviceIdle = 0;
  g_State.StepDue = 0;
  PlayWave(path.c_str());
  const bool started = g_State.hWaveOut != nullptr;
  if (started && (g_State.DeviceIdle != 0 || g_State.StepDue != 0)) return "a started playback changed the flags";
  // Let the sound run to its end in virtual time; the completion reaches WNDPROC.
  while (g_State.hWaveOut) {
    MSG msg;
    if (!GetMessage(&msg, nullptr, 0, 0)) return "the playback never completed";
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }

  if (std::string broken = CheckNothingHeld(sim); !broken.empty()) return broken;
  const auto& plays = sim.Wave().Playbacks();
  const size_t boxes = sim.Entries(SimBackend::EntryKind::MessageBox).size();
  if (plays.size() > 1) return "one input was played more than once";
  if (plays.size() == 1 && !started) return "a sound was played after a reported failure";
  if (messages == Messages::Suppressed && boxes != 0) return "a message was shown although suppressed";
  if (messages == Messages::Shown && plays.size() + boxes != 1)
    return "the input was neither played nor reported exactly once";
  if (plays.size() == 1) {
    const std::vector<char>& samples = plays[0].samples;
    if (samples.empty()) return "an empty data chunk was played";
    const std::string file(reinterpret_cast<const char*>(data), size);
    if (samples.size() > size || file.find(std::string(samples.begin(), samples.end())) == std::string::npos)
      return "the samples played are not the file's own bytes";
  }
  return "";
}

std::string LoadSettingsBytes(const uint8_t* data, size_t size) {
  const std::string config = WorkFolder() + "/config";
  std::filesystem::create_directories(config + "/hourherald");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string path = config + "/hourherald/" + kSettingsFileName;
  if (!WriteBytes(path, data, size)) return "cannot write the input file";
  FreshProgram();

  LoadSettings(g_State.hwndMain);
  if (std::string broken = CheckRanges(g_State.settings); !broken.empty()) return "first load: " + broken;
  const Settings first = g_State.settings;

  SaveSettings(g_State.hwndMain);
  ResetProgramState();
  g_State.hInstance = &kProgramResources;
  LoadSettings(nullptr);
  if (std::string differs = CompareSettings(first, g_State.settings); !differs.empty())
    return "saving and loading again changed " + differs;
  return "";
}

std::string CheckTimeText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string asC = text.substr(0, text.find('\0'));

  // NormalizeTime needs at least 6 bytes; give it exactly what the text takes.
  std::vector<char> buffer(std::max<size_t>(asC.size() + 1, 6), '\0');
  std::memcpy(buffer.data(), asC.data(), asC.size());
  const std::string expected = ExpectedClockTime(asC);
  const int taken = NormalizeTime(buffer.data());
  if (taken != (expected.empty() ? 0 : 1))
    return "NormalizeTime " + std::string(taken ? "took " : "refused ") + asC + ", expected the opposite";
  if (taken && expected != buffer.data())
    return "NormalizeTime read " + asC + " as " + buffer.data() + ", expected " + expected;
  if (!taken && asC != buffer.data()) return "NormalizeTime changed a text it refused: " + asC;

  // The 15 characters the Options dialog takes into the 16-byte AlarmTime.
  char alarmTime[kAlarmTimeSize] = "";
  CopyText(alarmTime, 15, asC.c_str());
  if (NormalizeTime(alarmTime) && !IsClockTime(alarmTime)) return "NormalizeTime of a cut alarm time gave no hh:mm";

  const long number = TextToNumber(asC.c_str());
  if (number != ExpectedNumber(asC))
    return "TextToNumber gave " + std::to_string(number) + ", expected " + std::to_string(ExpectedNumber(asC));
  return "";
}

}  // namespace fuzzing
