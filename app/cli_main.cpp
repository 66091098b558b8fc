// The program that hourherald becomes for its options other than --version: the clock's procedures with no window, on the console back end and PulseAudio.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/desktop_start.h"
#include "app/running_clock.h"
#include "platform/desktop/catalogue/catalogue.h"
#include "platform/desktop/console/console_backend.h"
#include "platform/desktop/pulse/pulse_wave_device.h"
#include "resources/resources.h"
#include "state/program_state.h"

namespace {

// --speak, --speak --dry-run and --play: the clock's procedures with no window, on a
// back end without the toolkit (no display, widgets, fonts or icons).
int RunWithoutWindow(const CommandLine& command) {
  PulseWaveDevice::Options options;
  options.applicationName = kProgramResources.appName;       // as the sound server's clients show it
  options.iconName = kProgramResources.desktop.commandName;  // the installed icon is named after the command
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
  return RunDesktopProgram(argc, argv, [](const CommandLine& command, const DesktopCatalogue&) {
    switch (command.action) {
      case CommandAction::Clock: {
        char problem[kTextSize];
        LoadString(&kProgramResources, IDS_ONLY_THE_OPTIONS, problem, kTextSize);
        PrintUsage(stderr, problem);
        return kExitUsage;
      }
      case CommandAction::Help: PrintHelp(stdout); return kExitSuccess;
      case CommandAction::Version: PrintVersion(stdout); return kExitSuccess;
      case CommandAction::Invalid: PrintUsage(stderr, command.problem); return kExitUsage;
      case CommandAction::StopAlarm: return StopRunningAlarm();
      case CommandAction::Snooze: return SnoozeRunningAlarm();
      case CommandAction::CheckVoices: {
        // The folder given to --check-voices or to --voices; with neither, the search.
        const std::string& folder = command.voicesGiven ? command.voices : command.operand;
        return CheckVoices(&kProgramResources, folder.c_str(), stdout, stderr);
      }
      case CommandAction::Speak:
      case CommandAction::DryRun:
      case CommandAction::Play: break;
    }
    return RunWithoutWindow(command);
  });
}
