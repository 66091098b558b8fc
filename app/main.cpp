// The desktop program: the clock's own WinMain on Qt widgets and PulseAudio, or one command-line option.
#include <cstdio>
#include <string>

#include <QApplication>

#include "app/command_line.h"
#include "state/program_state.h"
#include "app/winmain.h"
#include "platform/desktop/console/console_backend.h"
#include "platform/desktop/pulse/pulse_wave_device.h"
#include "platform/desktop/qt/qt_backend.h"
#include "resources/resources.h"

namespace {

constexpr const char* kDesktopFileName = "io.github.hourherald.HourHerald";

int RunClock(int argc, char** argv) {
  // Made first: the device reaches the sound server on its own thread while Qt
  // connects to the display, so the first word need not wait for either.
  PulseWaveDevice::Options options;
  options.connectAtStart = true;
  PulseWaveDevice device(options);
  QApplication application(argc, argv);
  QApplication::setApplicationName(kAppName);
  QApplication::setDesktopFileName(kDesktopFileName);
  QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends

  QtBackend backend(device);
  InstallBackend(&backend);
  int code = WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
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
  InstallBackend(nullptr);
  std::fflush(stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command = ParseCommandLine(argc, argv);
  if (command.voicesGiven) SetVoiceFolderOverride(command.voices.c_str());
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
      return CheckVoices(&kProgramResources, command.operand.c_str(), stdout, stderr);
    case CommandAction::Speak:
    case CommandAction::DryRun:
    case CommandAction::Play:
      break;
  }
  return RunWithoutWindow(command);
}
