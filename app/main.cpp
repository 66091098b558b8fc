// The desktop program: the clock's own WinMain on Qt widgets and PulseAudio, or one command-line option.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QtGlobal>

#include "app/command_line.h"
#include "state/program_state.h"
#include "app/winmain.h"
#include "platform/desktop/pulse/pulse_wave_device.h"
#include "platform/desktop/qt/clock_channel.h"
#include "platform/desktop/qt/qt_backend.h"
#include "platform/input.h"
#include "platform/window_model.h"
#include "resources/resources.h"

namespace {

constexpr const char* kDesktopFileName = "io.github.hourherald.HourHerald";

// The back end of the options that show no window: the Qt back end on the offscreen
// platform for the clock, the timers and the waits, with every message box written
// to standard error and closed at once, as if its OK button had been pressed.
class ConsoleBackend final : public QtBackend {
 public:
  using QtBackend::QtBackend;

  void MessageBoxOpened(MessageBoxState* box) override {
    std::string text = Utf8FromWindows1252(box->text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    CloseMessageBox(box);
  }
  void MessageBoxClosed(MessageBoxState*) override {}
  // No option asks for a file; should one ever, it is cancelled.
  void FileDialogOpened(FileDialogState* dialog) override { FinishFileDialog(dialog, false, std::string()); }
};

// Standard error belongs to the program's own messages here; Qt's notes about the
// offscreen platform are dropped, its critical and fatal messages kept.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// --stop-alarm: the running clock is asked to stop its alarm.
int StopRunningAlarm() {
  std::string reply, problem;
  if (!ClockChannel::Send("stop-alarm", &reply, &problem)) {
    std::fprintf(stderr, "hourherald: no clock is running, so there is no alarm to stop\n");
    return kExitFailure;
  }
  if (reply != "ok") {
    std::fprintf(stderr, "hourherald: the running clock could not take the request (%s)\n", reply.c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunClock(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(kAppName);
  QApplication::setDesktopFileName(kDesktopFileName);
  QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends

  PulseWaveDevice device;
  QtBackend backend(device);
  InstallBackend(&backend);
  // Other starts of the program reach this clock here (--stop-alarm). Without the
  // channel the clock runs all the same.
  ClockChannel channel;
  std::string problem;
  channel.Listen(
      [](const std::string& request) -> std::string {
        if (request != "stop-alarm") return "unknown";
        HWND main = MainWindow();
        if (!main) return "starting";
        // Handled like the menu's "Stop alarm", by the window procedure.
        InputSystemCommand(main, IDM_STOP_ALARM);
        return "ok";
      },
      &problem);
  int code = WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
  return code;
}

// --speak, --speak --dry-run and --play: the clock's procedures with no window shown.
int RunWithoutWindow(char* programPath, const CommandLine& command) {
  // Qt's platform is chosen when the application is made; offscreen needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QuietQtMessages);
  // The options are ours alone: Qt is given none of them to interpret.
  int qtArgc = 1;
  char* qtArgv[] = {programPath, nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setApplicationName(kAppName);
  QApplication::setDesktopFileName(kDesktopFileName);
  QApplication::setQuitOnLastWindowClosed(false);

  PulseWaveDevice device;
  ConsoleBackend backend(device);
  InstallBackend(&backend);
  int code = kExitFailure;
  switch (command.action) {
    case CommandAction::Speak:
      code = SpeakOnce(&kProgramResources);
      break;
    case CommandAction::DryRun:
      code = ListSpokenFiles(&kProgramResources, stdout);
      break;
    case CommandAction::Play:
      code = PlayOnce(&kProgramResources, command.operand.c_str());
      break;
    default:
      break;
  }
  backend.FlushDeletions();
  InstallBackend(nullptr);
  std::fflush(stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command = ParseCommandLine(argc, argv);
  switch (command.action) {
    case CommandAction::Clock:
      return RunClock(argc, argv);
    case CommandAction::Help:
      PrintHelp(stdout);
      return kExitSuccess;
    case CommandAction::Version:
      PrintVersion(stdout);
      return kExitSuccess;
    case CommandAction::Invalid:
      PrintUsage(stderr, command.problem);
      return kExitUsage;
    case CommandAction::CheckVoices:
      return CheckVoices(command.operand.c_str(), stdout, stderr);
    case CommandAction::StopAlarm:
      return StopRunningAlarm();
    case CommandAction::Speak:
    case CommandAction::DryRun:
    case CommandAction::Play:
      break;
  }
  return RunWithoutWindow(argv[0], command);
}
