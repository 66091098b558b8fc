// Reads the command line and runs the options that speak, list, check or play without the clock's window.
#include "app/command_line.h"

#include <sys/stat.h>

#include <cstring>

#include "state/program_state.h"
#include "app/winmain.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/phrase.h"
#include "speech/sequencer.h"
#include "speech/vocabulary.h"

#ifndef HH_VERSION
#error "HH_VERSION must be defined by the build (the project's version)"
#endif

namespace {

constexpr const char* kProgramName = "hourherald";
constexpr const char* kUsageLine =
    "Usage: hourherald [--speak [--dry-run] | --check-voices [DIR] | --play FILE | --stop-alarm | --help | "
    "--version]\n";

// English names of the languages, in LanguageIndex order, for --check-voices.
constexpr const char* kLanguageNames[kLanguageCount] = {"German", "English", "French", "Swedish", "Japanese"};

// What the window procedure of the options is doing.
enum class Task { None, Speaking, Playing };

Task g_Task = Task::None;
int g_FailedWords = 0;  // words of the announcement whose file could not be played

// The main window's procedure for --speak and --play: the clock's sequencer and
// player, without the caption, the interval trigger, the alarm or the menus. The
// message loop ends with the option's exit status.
LRESULT CommandWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgramState& s = g_State;
  switch (message) {
    case WM_DESTROY:
      StopPlayback();
      break;
    case WM_TIMER:
      if (wParam != TICK_TIMER || g_Task != Task::Speaking) break;
      SpeakNextWord();
      // A word that failed was reported inside PlayWave, which then set StepDue
      // again at once; a word that plays leaves StepDue 0 until its end.
      if (s.StepDue == 1 && s.NotSpeaking == 0) {
        ++g_FailedWords;
      } else if (s.NotSpeaking == 1 && s.PhraseText[0] == '\0') {
        g_Task = Task::None;
        PostQuitMessage(g_FailedWords == 0 ? kExitSuccess : kExitFailure);
      }
      break;
    case MM_WOM_DONE:
      FinishPlayback(wParam, lParam);
      if (g_Task == Task::Speaking) ArmTickForDueStep();
      if (g_Task == Task::Playing) {
        g_Task = Task::None;
        PostQuitMessage(kExitSuccess);
      }
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void CloseMainWindow() {
  ProgramState& s = g_State;
  if (!s.hwndMain) return;
  KillTimer(s.hwndMain, TICK_TIMER);
  DestroyWindow(s.hwndMain);
  s.hwndMain = nullptr;
  s.hwndSpeakButton = nullptr;
}

bool IsFolder(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Splits "--name=value" into its name and value; `hasValue` tells whether "=" was there.
void SplitOption(const std::string& argument, std::string* name, std::string* value, bool* hasValue) {
  size_t equals = argument.find('=');
  *hasValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
  *name = *hasValue ? argument.substr(0, equals) : argument;
  *value = *hasValue ? argument.substr(equals + 1) : std::string();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  if (argc <= 1) return result;

  bool help = false, version = false, dryRun = false;
  int actions = 0;  // --speak, --check-voices and --play given
  CommandAction action = CommandAction::Clock;
  std::string operand, problem;
  auto fail = [&problem](const std::string& text) {
    if (problem.empty()) problem = text;
  };

  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i] ? argv[i] : "";
    std::string name, value;
    bool hasValue = false;
    SplitOption(argument, &name, &value, &hasValue);

    if (name == "--help" || name == "-h" || name == "--version" || name == "--speak" || name == "--dry-run" ||
        name == "--stop-alarm") {
      if (hasValue) {
        fail("option '" + name + "' takes no value");
        continue;
      }
      if (name == "--help" || name == "-h") {
        help = true;
      } else if (name == "--version") {
        version = true;
      } else if (name == "--dry-run") {
        dryRun = true;
      } else if (name == "--stop-alarm") {
        action = CommandAction::StopAlarm;
        ++actions;
      } else {
        action = CommandAction::Speak;
        ++actions;
      }
    } else if (name == "--check-voices") {
      action = CommandAction::CheckVoices;
      ++actions;
      if (hasValue) {
        if (value.empty()) fail("option '--check-voices=' needs a folder");
        operand = value;
      } else if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0') {
        operand = argv[++i];
      }
    } else if (name == "--play") {
      action = CommandAction::Play;
      ++actions;
      if (hasValue) {
        operand = value;
      } else if (i + 1 < argc && argv[i + 1]) {
        operand = argv[++i];
      } else {
        fail("option '--play' needs a FILE");
        continue;
      }
      if (operand.empty()) fail("option '--play' needs a FILE");
    } else if (!argument.empty() && argument[0] == '-') {
      fail("unknown option '" + argument + "'");
    } else {
      fail("unexpected argument '" + argument + "'");
    }
  }

  if (help) {
    result.action = CommandAction::Help;
    return result;
  }
  if (version) {
    result.action = CommandAction::Version;
    return result;
  }
  if (problem.empty()) {
    if (actions > 1) {
      fail("choose one of --speak, --check-voices, --play and --stop-alarm");
    } else if (dryRun && action != CommandAction::Speak) {
      fail("--dry-run goes with --speak");
    } else if (actions == 0) {
      fail("no action given");
    }
  }
  if (!problem.empty()) {
    result.action = CommandAction::Invalid;
    result.problem = problem;
    return result;
  }
  result.action = dryRun ? CommandAction::DryRun : action;
  result.operand = operand;
  return result;
}

void PrintHelp(std::FILE* out) {
  std::fputs(kUsageLine, out);
  std::fputs(
      "A talking clock. Started without an option it shows the clock and speaks the\n"
      "time with the voice files of the current directory.\n"
      "\n"
      "  --speak               speak the current time once, then exit\n"
      "  --speak --dry-run     print the voice file of each word --speak would play now,\n"
      "                        one per line, and play nothing\n"
      "  --check-voices [DIR]  tell for each language whether all its voice files are\n"
      "                        in DIR (default: the current directory); list the\n"
      "                        missing ones\n"
      "  --play FILE           play a WAV file as the alarm would, or say why it cannot\n"
      "                        be played\n"
      "  --stop-alarm          stop the ringing or repeating alarm of the running clock\n"
      "  -h, --help            show this help, then exit\n"
      "  --version             show the version, then exit\n"
      "\n"
      "--speak reads the settings from $XDG_CONFIG_HOME/hourherald/Horavox.ini\n"
      "(by default ~/.config/hourherald/Horavox.ini), as the clock does.\n"
      "\n"
      "Exit status: 0 on success, 1 on failure (for --stop-alarm: no clock is running),\n"
      "2 for a wrong command line.\n",
      out);
}

void PrintVersion(std::FILE* out) { std::fprintf(out, "%s %s\n", kProgramName, HH_VERSION); }

void PrintUsage(std::FILE* out, const std::string& problem) {
  if (!problem.empty()) std::fprintf(out, "%s: %s\n", kProgramName, problem.c_str());
  std::fputs(kUsageLine, out);
  std::fprintf(out, "Try '%s --help' for more information.\n", kProgramName);
}

int SpeakOnce(HINSTANCE instance) {
  ProgramState& s = g_State;
  if (!CreateMainWindow(instance, nullptr, CommandWindowProc)) return kExitFailure;
  int code = kExitFailure;
  if (ReadVoicesAndSettings()) {
    ComposePhrase(s.PhraseText);
    s.PhraseRequested = 1;  // asked for: spoken during a call as well
    s.StepDue = 1;
    g_Task = Task::Speaking;
    g_FailedWords = 0;
    if (StartTickTimer(kFastTickMs)) code = RunMessageLoop();
    g_Task = Task::None;
  }
  CloseMainWindow();
  return code;
}

int ListSpokenFiles(HINSTANCE instance, std::FILE* out) {
  ProgramState& s = g_State;
  if (!CreateMainWindow(instance, nullptr, CommandWindowProc)) return kExitFailure;
  if (!ReadVoicesAndSettings()) {
    CloseMainWindow();
    return kExitFailure;
  }
  ComposePhrase(s.PhraseText);
  // The words are cut and named exactly as SpeakNextWord cuts and names them.
  int language = s.settings.Language >= 0 && s.settings.Language <= 4 ? s.settings.Language : 0;
  const char* text = s.PhraseText;
  size_t position = 0;
  while (text[position] != '\0') {
    size_t length = 1;
    if (text[position + 1] != '_')
      while (text[position + length] != '_' && text[position + length] != '\0') ++length;
    char word[kTextSize];
    CopyText(word, length + 1, text + position);
    char fileName[kTextSize];
    FormatText(fileName, sizeof fileName, "%s%s.wav", LanguageTable[language].code, word);
    std::fprintf(out, "%s\n", fileName);
    position += length;
  }
  s.PhraseText[0] = '\0';
  CloseMainWindow();
  return kExitSuccess;
}

int PlayOnce(HINSTANCE instance, const char* path) {
  ProgramState& s = g_State;
  if (!CreateMainWindow(instance, nullptr, CommandWindowProc)) return kExitFailure;
  // The reason of a failure is what the user asked for.
  s.settings.NoMessageOnError = 0;
  int code = kExitFailure;
  if (TextLength(path) >= static_cast<size_t>(kTextSize)) {
    // PlayWave would cut the path to its buffer and might open another file; such
    // a name is reported as a file that cannot be opened.
    ReportWaveError(s.hwndMain, path, 1, 0);
  } else {
    g_Task = Task::Playing;
    s.DeviceIdle = 0;  // as the alarm sets it before PlayWave
    PlayWave(path);
    // On failure PlayWave has reported and set DeviceIdle again.
    if (s.DeviceIdle == 0) code = RunMessageLoop();
    g_Task = Task::None;
  }
  CloseMainWindow();
  return code;
}

int CheckVoices(const char* folder, std::FILE* out, std::FILE* errors) {
  char prefix[kTextSize] = "";
  if (!folder || folder[0] == '\0') {
    UINT length = GetCurrentDirectory(kTextSize - 1, prefix);
    if (length == 0) {
      std::fprintf(errors, "%s: the current directory cannot be read\n", kProgramName);
      return kExitFailure;
    }
  } else {
    if (!IsFolder(folder)) {
      std::fprintf(errors, "%s: %s is not a folder\n", kProgramName, folder);
      return kExitFailure;
    }
    // The scan builds folder + name in a text of kTextSize bytes: a longer folder
    // could never hold a language.
    if (TextLength(folder) + 1 >= static_cast<size_t>(kTextSize)) {
      std::fprintf(errors, "%s: the folder name %s is too long\n", kProgramName, folder);
      return kExitFailure;
    }
    CopyText(prefix, sizeof prefix, folder);
  }
  size_t prefixLength = TextLength(prefix);
  if (prefixLength == 0 || prefix[prefixLength - 1] != '/') AppendText(prefix, sizeof prefix, "/");

  int complete = 0;
  for (int i = 0; i < kLanguageCount; ++i) {
    char missing[kRequiredSlots][kTextSize];
    int missingCount = 0;
    for (int j = 0; j < kRequiredSlots; ++j) {
      const char* token = RequiredWords[i][j];
      if (token[0] == '\0') continue;
      char bareName[kTextSize];
      FormatText(bareName, sizeof bareName, "%s%s.wav", LanguageTable[i].code, token);
      char path[kTextSize];
      bool fits = TextLength(prefix) + TextLength(bareName) < static_cast<size_t>(kTextSize);
      FormatText(path, sizeof path, "%s%s", prefix, bareName);
      if (!fits || !FileExists(path)) CopyText(missing[missingCount++], kTextSize, bareName);
    }
    if (missingCount == 0) {
      ++complete;
      std::fprintf(out, "%s (%s): complete\n", kLanguageNames[i], LanguageTable[i].code);
    } else {
      std::fprintf(out, "%s (%s): incomplete, %d of its files missing:\n", kLanguageNames[i],
                   LanguageTable[i].code, missingCount);
      for (int k = 0; k < missingCount; ++k) std::fprintf(out, "  %s\n", missing[k]);
    }
  }
  return complete > 0 ? kExitSuccess : kExitFailure;
}
