// Reads the command line and runs the options that speak, list, check or play without the clock's window.
#include "app/command_line.h"

#include <cstring>

#include "app/winmain.h"
#include "resources/resources.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/phrase.h"
#include "speech/sequencer.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"

#ifndef HH_VERSION
#error "HH_VERSION must be defined by the build (the project's version)"
#endif

namespace {

constexpr const char* kProgramName = "hourherald";

// The longest text of the string table the command line prints: the help.
constexpr int kLongTextSize = 4096;

// Text `id` of the string table, in the interface's language.
std::string StringText(UINT id) {
  char text[kLongTextSize];
  LoadString(&kProgramResources, id, text, kLongTextSize);
  return text;
}

// Text `id`, whose one "%s" stands for an option, an argument or the program's name.
std::string WithName(UINT id, const std::string& name) {
  char text[kLongTextSize];
  FormatText(text, sizeof text, StringText(id).c_str(), name.c_str());
  return text;
}

// What the window procedure of the options is doing.
enum class Task { None, Speaking, Playing };

// Decides which messages count: ticks matter only while Speaking, and the end of a sound ends the
// loop only while Playing. It goes back to None before the quit is posted, so a late message can
// neither count a word nor post a second status.
Task g_Task = Task::None;
int g_FailedWords = 0;  // words of the announcement whose file could not be played

// The main window's procedure for --speak and --play: the clock's sequencer and
// player, without the caption, the interval trigger, the alarm or the menus. The
// message loop ends with the option's exit status.
LRESULT CommandWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgramState& s = g_State;
  switch (message) {
    case WM_DESTROY: StopPlayback(); break;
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
    case MM_WOM_DONE: {
      // A sound the device gave back unplayed was not heard: that is a failure here.
      char path[kTextSize];
      CopyText(path, sizeof path, s.PlaybackPath);
      const int heard = FinishPlayback(wParam, lParam);
      if (heard == kPlaybackGoesOn) break;  // the next piece of the file plays
      if (!heard) {
        // Shown as the player shows a word's failure: --play always, --speak when asked.
        if (!s.settings.NoMessageOnError) ShowWaveError(hwnd, path, IDS_NOT_HEARD, 1, 0);
        if (g_Task == Task::Speaking) ++g_FailedWords;
      }
      if (g_Task == Task::Speaking) ArmTickForDueStep();
      if (g_Task == Task::Playing) {
        g_Task = Task::None;
        PostQuitMessage(heard ? kExitSuccess : kExitFailure);
      }
      break;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// GetMessage returns 0 for WM_QUIT, whose wParam carries the value given to PostQuitMessage. That
// is how the status chosen in CommandWindowProc reaches the caller.
int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// DestroyWindow delivers WM_DESTROY, and so StopPlayback, while hwndMain is still set; the handles
// are cleared only afterwards. The button is a child window and goes with its parent. A second
// call finds hwndMain null and does nothing.
void CloseMainWindow() {
  ProgramState& s = g_State;
  if (!s.hwndMain) return;
  KillTimer(s.hwndMain, TICK_TIMER);
  DestroyWindow(s.hwndMain);
  s.hwndMain = nullptr;
  s.hwndSpeakButton = nullptr;
}

// Splits "--name=value" into its name and value; `hasValue` tells whether "=" was there.
void SplitOption(const std::string& argument, std::string* name, std::string* value, bool* hasValue) {
  // The first "=" splits, so "--play=a=b.wav" gives "--play" and "a=b.wav". Only arguments
  // starting with "--" are split: "-h=1" stays whole and ends up as an unknown option. "--voices="
  // has a value, but an empty one.
  size_t equals = argument.find('=');
  *hasValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
  *name = *hasValue ? argument.substr(0, equals) : argument;
  *value = *hasValue ? argument.substr(equals + 1) : std::string();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  if (argc <= 1) return result;

  bool help = false, version = false, dryRun = false, voicesGiven = false;
  std::string voices;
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
        name == "--stop-alarm" || name == "--snooze") {
      if (hasValue) {
        fail(WithName(IDS_TAKES_NO_VALUE, name));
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
      } else if (name == "--snooze") {
        action = CommandAction::Snooze;
        ++actions;
      } else {
        action = CommandAction::Speak;
        ++actions;
      }
    } else if (name == "--check-voices") {
      action = CommandAction::CheckVoices;
      ++actions;
      if (hasValue) {
        if (value.empty()) fail(StringText(IDS_CHECK_VOICES_NEEDS_FOLDER));
        operand = value;
      } else if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0') {
        operand = argv[++i];
      }
    } else if (name == "--voices") {
      if (hasValue) {
        voices = value;
      } else if (i + 1 < argc && argv[i + 1]) {
        voices = argv[++i];
      } else {
        fail(StringText(IDS_VOICES_NEEDS_DIR));
        continue;
      }
      if (voices.empty()) fail(StringText(IDS_VOICES_NEEDS_DIR));
      if (voicesGiven) fail(StringText(IDS_VOICES_TWICE));
      voicesGiven = true;
    } else if (name == "--play") {
      action = CommandAction::Play;
      ++actions;
      if (hasValue) {
        operand = value;
      } else if (i + 1 < argc && argv[i + 1]) {
        operand = argv[++i];
      } else {
        fail(StringText(IDS_PLAY_NEEDS_FILE));
        continue;
      }
      if (operand.empty()) fail(StringText(IDS_PLAY_NEEDS_FILE));
    } else if (!argument.empty() && argument[0] == '-') {
      fail(WithName(IDS_UNKNOWN_OPTION, argument));
    } else {
      fail(WithName(IDS_UNEXPECTED_ARGUMENT, argument));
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
      fail(StringText(IDS_ONE_ACTION));
    } else if (dryRun && action != CommandAction::Speak) {
      fail(StringText(IDS_DRY_RUN_WITH_SPEAK));
    } else if (voicesGiven && action == CommandAction::Play) {
      fail(StringText(IDS_VOICES_WITH));
    } else if (voicesGiven && action == CommandAction::CheckVoices && !operand.empty()) {
      fail(StringText(IDS_FOLDER_ONCE));
    } else if (actions == 0 && !voicesGiven) {
      fail(StringText(IDS_NO_ACTION));
    }
  }
  if (!problem.empty()) {
    result.action = CommandAction::Invalid;
    result.problem = problem;
    return result;
  }
  result.action = dryRun ? CommandAction::DryRun : action;
  result.operand = operand;
  result.voices = voices;
  result.voicesGiven = voicesGiven;
  return result;
}

void PrintHelp(std::FILE* out) {
  std::fputs(StringText(IDS_USAGE).c_str(), out);
  std::fputs(StringText(IDS_HELP).c_str(), out);
}

void PrintVersion(std::FILE* out) { std::fprintf(out, "%s %s\n", kProgramName, HH_VERSION); }

void PrintUsage(std::FILE* out, const std::string& problem) {
  if (!problem.empty()) std::fprintf(out, "%s: %s\n", kProgramName, problem.c_str());
  std::fputs(StringText(IDS_USAGE).c_str(), out);
  std::fputs(WithName(IDS_TRY_HELP, kProgramName).c_str(), out);
}

int SpeakOnce(HINSTANCE instance) {
  ProgramState& s = g_State;
  if (!CreateMainWindow(instance, nullptr, CommandWindowProc)) return kExitFailure;
  // Stays a failure when no language is found or the timer cannot be started.
  int code = kExitFailure;
  if (ReadVoicesAndSettings()) {
    ComposePhrase(s.PhraseText);
    s.PhraseRequested = 1;  // asked for: spoken during a call as well
    // Marks a step as due, so that the first tick starts the first word.
    s.StepDue = 1;
    g_Task = Task::Speaking;
    g_FailedWords = 0;
    // The loop is entered only with a running timer: without ticks no word would start and no quit
    // would ever be posted.
    if (StartTickTimer(kFastTickMs)) code = RunMessageLoop();
    g_Task = Task::None;
  }
  CloseMainWindow();
  return code;
}

int ListSpokenFiles(HINSTANCE instance, std::FILE* out) {
  ProgramState& s = g_State;
  // The window is never shown; ReadVoicesAndSettings uses it for the settings and as the owner of
  // its message box.
  if (!CreateMainWindow(instance, nullptr, CommandWindowProc)) return kExitFailure;
  if (!ReadVoicesAndSettings()) {
    CloseMainWindow();
    return kExitFailure;
  }
  ComposePhrase(s.PhraseText);
  // The words are cut and named by the same helpers as in SpeakNextWord.
  const char* text = s.PhraseText;
  for (int length; (length = WordLength(text)) > 0; text += length) {
    char word[kTextSize];
    // The size limits the copy to this word: a length of 5 gives a size of 6, five characters and
    // the terminator.
    CopyText(word, static_cast<size_t>(length) + 1, text);
    char fileName[kTextSize], path[kTextSize];
    // The last argument is true only for the final word, the one followed by the end of the text.
    ChooseWordFile(fileName, path, s.VoiceFolder, s.settings.Language, word, text[length] == '\0');
    std::fprintf(out, "%s\n", fileName);
  }
  // Nothing is to be spoken, so no announcement is left pending in the shared state.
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
    // Streamed as the alarm plays it: a file of any length, in little memory.
    PlayWave(path, kFullVolume, WaveLoad::Streamed);
    // On failure PlayWave has reported and set DeviceIdle again.
    if (s.DeviceIdle == 0) code = RunMessageLoop();
    g_Task = Task::None;
  }
  CloseMainWindow();
  return code;
}

namespace {

// Reports each language of the voice folder `prefix` (ending in "/") as complete or
// with the files it lacks, each line after `indent`; returns how many are complete.
int ReportVoiceFolder(const char* prefix, const char* indent, std::FILE* out) {
  int complete = 0;
  for (int i = 0; i < kLanguageCount; ++i) {
    char missing[kRequiredSlots][kTextSize];
    int missingCount = 0;
    for (int j = 0; j < kRequiredSlots; ++j) {
      const char* token = RequiredWords[i][j];
      if (token[0] == '\0') continue;
      char bareName[kTextSize];
      VoiceFileName(bareName, sizeof bareName, i, token);
      char path[kTextSize];
      bool fits = TextLength(prefix) + TextLength(bareName) < static_cast<size_t>(kTextSize);
      FormatText(path, sizeof path, "%s%s", prefix, bareName);
      if (!fits || !FileExists(path)) CopyText(missing[missingCount++], kTextSize, bareName);
    }
    // The language's name and the report in the interface's language.
    char name[kTextSize], format[kTextSize], line[2 * kTextSize];
    LoadString(&kProgramResources, IDS_LANGUAGE_NAMES + static_cast<UINT>(i), name, kTextSize);
    LoadString(&kProgramResources, missingCount == 0 ? IDS_LANGUAGE_COMPLETE : IDS_LANGUAGE_INCOMPLETE, format,
               kTextSize);
    if (missingCount == 0) FormatText(line, sizeof line, format, name, LanguageTable[i].code);
    else FormatText(line, sizeof line, format, name, LanguageTable[i].code, missingCount);
    std::fprintf(out, "%s%s\n", indent, line);
    if (missingCount == 0) {
      ++complete;
    } else {
      for (int k = 0; k < missingCount; ++k) std::fprintf(out, "%s  %s\n", indent, missing[k]);
    }
  }
  return complete;
}

// What is wrong with voice folder `prefix` of `length` (GetVoiceFolder's result), as
// "name: reason" with `shownName` for its name; empty when nothing is.
std::string DescribeFolderProblem(HINSTANCE instance, UINT length, const char* prefix, const char* shownName) {
  const UINT problem = VoiceFolderProblem(length, prefix);
  if (!problem) return "";
  char name[kTextSize] = "";
  char reason[kTextSize] = "";
  LoadString(instance, problem, reason, kTextSize);
  if (length != VOICE_FOLDER_UNAVAILABLE) return std::string(shownName) + ": " + reason;
  LoadString(instance, IDS_CURRENT_DIRECTORY, name, kTextSize);
  return std::string(name) + ": " + reason;
}

// The whole search of the clock, as it finds its voices: every folder in its order,
// each with what is wrong with it or the report of its languages, and then the folder
// the clock would use (the first with a complete language).
int CheckSearchedVoiceFolders(HINSTANCE instance, std::FILE* out) {
  char text[kTextSize] = "";
  char used[kTextSize] = "";
  LoadString(instance, IDS_FOLDERS_TRIED, text, kTextSize);
  std::fprintf(out, "%s\n", text);
  for (UINT index = 0;; ++index) {
    char prefix[kTextSize] = "";
    const UINT length = GetVoiceFolder(index, prefix, kTextSize);
    if (length == 0) break;
    const std::string problem = DescribeFolderProblem(instance, length, prefix, prefix);
    if (!problem.empty()) {
      std::fprintf(out, "%s\n", problem.c_str());
      continue;
    }
    std::fprintf(out, "%s:\n", prefix);
    if (prefix[TextLength(prefix) - 1] != '/') AppendText(prefix, sizeof prefix, "/");
    if (ReportVoiceFolder(prefix, "  ", out) > 0 && used[0] == '\0') {
      CopyText(used, sizeof used, prefix);
      const size_t usedLength = TextLength(used);
      if (usedLength > 1) used[usedLength - 1] = '\0';  // without the "/" added above
    }
  }
  char format[kTextSize] = "";
  if (used[0] == '\0') {
    LoadString(instance, IDS_CLOCK_USES_NONE, text, kTextSize);
    std::fprintf(out, "%s\n", text);
    return kExitFailure;
  }
  LoadString(instance, IDS_CLOCK_USES, format, kTextSize);
  FormatText(text, sizeof text, format, used);
  std::fprintf(out, "%s\n", text);
  return kExitSuccess;
}

}  // namespace

int CheckVoices(HINSTANCE instance, const char* folder, std::FILE* out, std::FILE* errors) {
  g_State.hInstance = instance;
  // No folder: the folders the clock itself searches.
  if (!folder || folder[0] == '\0') return CheckSearchedVoiceFolders(instance, out);
  char prefix[kTextSize] = "";
  CopyText(prefix, sizeof prefix, folder);
  const UINT length = static_cast<UINT>(TextLength(folder));
  const std::string problem = DescribeFolderProblem(instance, length, prefix, folder);
  if (!problem.empty()) {
    std::fprintf(errors, "%s: %s\n", kProgramName, problem.c_str());
    return kExitFailure;
  }
  size_t prefixLength = TextLength(prefix);
  if (prefixLength == 0 || prefix[prefixLength - 1] != '/') AppendText(prefix, sizeof prefix, "/");
  return ReportVoiceFolder(prefix, "", out) > 0 ? kExitSuccess : kExitFailure;
}
