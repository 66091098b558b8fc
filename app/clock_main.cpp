// The clock's own program, which hourherald becomes when started without options: WinMain on Qt widgets and PulseAudio.
#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/desktop_start.h"
#include "app/running_clock.h"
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

// When the start-up announcement will be spoken, tells the device its first word's
// format while the toolkit starts, so that the sound server sets up and links the
// stream while Qt builds the window. The settings and voices are read here on a back
// end of the real clock that shows nothing: anything that fails is met, and told,
// again by WinMain, which reads it all anew. It runs on a thread of its own beside
// Qt's start, which touches none of the program's state, and is over before WinMain.
void ExpectStartUpWord(PulseWaveDevice& device) {
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  if (!nowhere) return;
  ConsoleBackend prelude(device, nowhere);
  InstallBackend(&prelude);
  PCMWAVEFORMAT format{};
  unsigned volume = 100;
  if (StartUpWordFormat(&kProgramResources, &format, &volume)) device.ExpectSound(format, volume);
  InstallBackend(nullptr);
  std::fclose(nowhere);
}

int RunClock(int argc, char** argv, const DesktopCatalogue& catalogue) {
  // One clock at a time: two would talk over each other. A second start brings the
  // running clock to the front and ends.
  SingleClock single(&kProgramResources);
  if (single.Claim() == SingleClock::Role::Second) {
    std::string reason;
    if (single.Ask(kRaise, kRaised, kRunningClockAnswerMs, &reason)) return kExitSuccess;
    ReportUnanswered(IDS_ALREADY_UNREACHABLE, IDS_ALREADY_SILENT, reason);
    return kExitFailure;
  }
  // Before any other thread runs, as it changes the environment: the clock's small
  // windows need little of the X server's traffic, and each event or round trip of it
  // wakes two threads.
  UseLightX11Traffic();
  // Made first: the device reaches the sound server and the fonts are read, each on
  // a thread of its own, while Qt connects to the display, so that neither the first
  // word nor the window's first text waits for them.
  PulseWaveDevice::Options options;
  options.connectAtStart = true;
  options.applicationName = kProgramResources.appName;       // as the sound server's clients show it
  options.iconName = kProgramResources.desktop.commandName;  // the installed icon is named after the command
  PulseWaveDevice device(options);
  std::thread startUpWord(ExpectStartUpWord, std::ref(device));
  FontConfigurationReader fonts;
  // Qt names the window's class (WM_CLASS) after the first argument, which is this
  // program's own path when a tool that follows the exec (valgrind) starts it; the
  // desktop entry knows the window by "hourherald".
  static char name[] = "hourherald";
  std::vector<char*> arguments(argv, argv + argc + 1);
  arguments[0] = name;
  // Where no window can be shown, Qt would abort: the program says why and ends.
  std::optional<DisplayFailureExit> noDisplay(std::in_place, &kProgramResources, kExitFailure);
  QApplication application(argc, arguments.data());
  noDisplay.reset();
  startUpWord.join();
  QApplication::setApplicationName(kAppName);
  QApplication::setDesktopFileName(kDesktopFileName);
  QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends
  // The file-open dialog's own texts in the interface's language too, where Qt has them.
  QTranslator toolkitTexts;
  InstallToolkitCatalogue(catalogue, toolkitTexts);

  QtBackend backend(device);
  InstallBackend(&backend);
  // A later start raises the window; --stop-alarm is handled like the menu's "Stop
  // alarm". A clock that cannot listen has said why on standard error and runs on.
  EndOnSignals endOnSignals;
  single.Listen({
      {kRaise, kRaised, [&backend] { backend.RaiseMainWindow(); }},
      {kStopAlarm, kStopped,
       [] {
         if (HWND main = MainWindow()) InputSystemCommand(main, IDM_STOP_ALARM);
       }},
      // --snooze as the menu's "Snooze"; answered "not-ringing" when no ring can be snoozed.
      {kSnooze, kSnoozed, nullptr,
       [] {
         HWND main = MainWindow();
         if (!main || !AlarmCanSnooze()) return false;
         InputSystemCommand(main, IDM_SNOOZE);
         return true;
       },
       kNotRinging},
  });
  int code = WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
  fonts.Wait();  // long done, unless the program ended at once; before the QApplication ends
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  return RunDesktopProgram(argc, argv, [argc, argv](const CommandLine& command, const DesktopCatalogue& catalogue) {
    if (command.action != CommandAction::Clock) {
      char problem[kTextSize];
      LoadString(&kProgramResources, IDS_ONLY_THE_CLOCK, problem, kTextSize);
      PrintUsage(stderr, problem);
      return kExitUsage;
    }
    return RunClock(argc, argv, catalogue);
  });
}
