// The start that the clock's program and the options' program share: the process's name, the interface's language and the command line.
#include "app/desktop_start.h"

#include <sys/prctl.h>

#include "platform/api.h"
#include "resources/resources.h"

int RunDesktopProgram(
    int argc, char** argv,
    const std::function<int(const CommandLine& command, const DesktopCatalogue& catalogue)>& program) {
  prctl(PR_SET_NAME, kProgramResources.desktop.commandName, 0, 0, 0);
  InterfaceLanguageScope language(&kProgramResources);
  const CommandLine command = ParseCommandLine(argc, argv);
  if (command.voicesGiven) SetVoiceFolderOverride(command.voices.c_str());
  return program(command, language.Catalogue());
}
