// The desktop program: the clock's own WinMain on Qt widgets and PulseAudio, or one command-line option.
#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/winmain.h"
#include "clock/alarm.h"
#include "platform/desktop/catalogue/catalogue.h"
#include "platform/desktop/console/console_backend.h"
#include "platform/desktop/pulse/pulse_wave_device.h"
#include "platform/desktop/qt/qt_backend.h"
#include "platform/desktop/qt/qt_end_signals.h"
#include "platform/desktop/qt/qt_single_clock.h"
#include "platform/input.h"
#include "platform/window_model.h"
#include "resources/resources.h"
#include "state/program_state.h"

namespace {

constexpr const char* kDesktopFileName = "io.github.hourherald.HourHerald";
// How long a second start waits for the running clock to answer; a clock just
// starting on a busy machine listens only once its toolkit is up.
constexpr int kRaiseAnswerMs = 10000;

// A later start that the running clock did not answer says why: the cause the running
// clock gave (string `unreachable`), or the time waited (string `silent`).
void ReportUnanswered(UINT unreachable, UINT silent, const std::string& reason) {
  char format[kTextSize], text[2 * kTextSize];
  LoadString(&kProgramResources, reason.empty() ? silent : unreachable, format, kTextSize);
  if (!reason.empty()) FormatText(text, sizeof text, format, reason.c_str());
  else FormatText(text, sizeof text, format, kRaiseAnswerMs / 1000);
  std::fprintf(stderr, "hourherald: %s\n", text);
}

// One of the string table's texts on standard error.
void Report(UINT id) {
  char text[kTextSize];
  LoadString(&kProgramResources, id, text, kTextSize);
  std::fprintf(stderr, "hourherald: %s\n", text);
}

// --stop-alarm: the running clock is asked to stop its alarm.
int StopRunningAlarm() {
  SingleClock single;
  switch (single.Claim()) {
    case SingleClock::Role::First: Report(IDS_NO_CLOCK_NO_ALARM); return kExitFailure;
    case SingleClock::Role::Alone: Report(IDS_CLOCK_UNREACHABLE); return kExitFailure;
    case SingleClock::Role::Second: break;
  }
  std::string reason;
  if (single.Ask(SingleClock::kStopAlarm, SingleClock::kStopped, kRaiseAnswerMs, &reason)) return kExitSuccess;
  ReportUnanswered(IDS_RUNNING_UNREACHABLE, IDS_RUNNING_SILENT, reason);
  return kExitFailure;
}

// --snooze: the running clock is asked to snooze its ringing alarm.
int SnoozeRunningAlarm() {
  SingleClock single;
  switch (single.Claim()) {
    case SingleClock::Role::First: Report(IDS_NO_CLOCK_NO_SNOOZE); return kExitFailure;
    case SingleClock::Role::Alone: Report(IDS_CLOCK_UNREACHABLE); return kExitFailure;
    case SingleClock::Role::Second: break;
  }
  std::string reason, answered;
  if (single.Ask(SingleClock::kSnooze, SingleClock::kSnoozed, kRaiseAnswerMs, &reason, &answered)) return kExitSuccess;
  if (answered == SingleClock::kNotRinging) {
    Report(IDS_NOTHING_TO_SNOOZE);
    return kExitFailure;
  }
  ReportUnanswered(IDS_RUNNING_UNREACHABLE, IDS_RUNNING_SILENT, reason);
  return kExitFailure;
}

int RunClock(int argc, char** argv) {
  // One clock at a time: two would talk over each other. A second start brings the
  // running clock to the front and ends.
  SingleClock single;
  if (single.Claim() == SingleClock::Role::Second) {
    std::string reason;
    if (single.Ask(SingleClock::kRaise, SingleClock::kRaised, kRaiseAnswerMs, &reason)) return kExitSuccess;
    ReportUnanswered(IDS_ALREADY_UNREACHABLE, IDS_ALREADY_SILENT, reason);
    return kExitFailure;
  }
  // Made first: the device reaches the sound server and the fonts are read, each on
  // a thread of its own, while Qt connects to the display, so that neither the first
  // word nor the window's first text waits for them.
  PulseWaveDevice::Options options;
  options.connectAtStart = true;
  PulseWaveDevice device(options);
  FontConfigurationReader fonts;
  // Where no window can be shown, Qt would abort: the program says why and ends.
  std::optional<DisplayFailureExit> noDisplay(std::in_place, kExitFailure);
  QApplication application(argc, argv);
  noDisplay.reset();
  QApplication::setApplicationName(kAppName);
  QApplication::setDesktopFileName(kDesktopFileName);
  QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends

  QtBackend backend(device);
  InstallBackend(&backend);
  // A later start raises the window; --stop-alarm is handled like the menu's "Stop
  // alarm". A clock that cannot listen has said why on standard error and runs on.
  EndOnSignals endOnSignals;
  single.Listen({
      {SingleClock::kRaise, SingleClock::kRaised, [&backend] { backend.RaiseMainWindow(); }},
      {SingleClock::kStopAlarm, SingleClock::kStopped,
       [] {
         if (HWND main = MainWindow()) InputSystemCommand(main, IDM_STOP_ALARM);
       }},
      // --snooze as the menu's "Snooze"; answered "not-ringing" when no ring can be snoozed.
      {SingleClock::kSnooze, SingleClock::kSnoozed, nullptr,
       [] {
         HWND main = MainWindow();
         if (!main || !AlarmCanSnooze()) return false;
         InputSystemCommand(main, IDM_SNOOZE);
         return true;
       },
       SingleClock::kNotRinging},
  });
  int code = WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
  fonts.Wait();  // long done, unless the program ended at once; before the QApplication ends
  return code;
}

// --speak, --speak --dry-run and --play: the clock's procedures with no window, on a
// back end without the toolkit (no display, widgets, fonts or icons).
int RunWithoutWindow(const CommandLine& command) {
  PulseWaveDevice::Options options;
  // --speak and --play need the server at once; --dry-run plays nothing.
  options.connectAtStart = command.action != CommandAction::DryRun;
  PulseWaveDevice device(options);
  ConsoleBackend backend(device);
  InstallBackend(&backend);
  int code = kExitFailure;
  switch (command.action) {
    case CommandAction::Speak: code = SpeakOnce(&kProgramResources); break;
    case CommandAction::DryRun: code = ListSpokenFiles(&kProgramResources, stdout); break;
    case CommandAction::Play: code = PlayOnce(&kProgramResources, command.operand.c_str()); break;
    default: break;
  }
  // A sound that failed because of the sound server says so: the player's message alone
  // would blame the file.
  if (code != kExitSuccess) {
    const std::string problem = device.Problem();
    if (!problem.empty()) std::fprintf(stderr, "hourherald: %s\n", problem.c_str());
  }
  InstallBackend(nullptr);
  std::fflush(stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Every text from here on, --help and the command line's errors included, is in the
  // language of the locale variables.
  InterfaceLanguageScope language;
  CommandLine command = ParseCommandLine(argc, argv);
  if (command.voicesGiven) SetVoiceFolderOverride(command.voices.c_str());
  switch (command.action) {
    case CommandAction::Clock: return RunClock(argc, argv);
    case CommandAction::Help: PrintHelp(stdout); return kExitSuccess;
    case CommandAction::Version: PrintVersion(stdout); return kExitSuccess;
    case CommandAction::Invalid: PrintUsage(stderr, command.problem); return kExitUsage;
    case CommandAction::StopAlarm: return StopRunningAlarm();
    case CommandAction::Snooze: return SnoozeRunningAlarm();
    case CommandAction::CheckVoices: return CheckVoices(&kProgramResources, command.operand.c_str(), stdout, stderr);
    case CommandAction::Speak:
    case CommandAction::DryRun:
    case CommandAction::Play: break;
  }
  return RunWithoutWindow(command);
}
