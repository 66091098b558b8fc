// The program users run, hourherald: --version, and the start of the program that shows the clock or runs the other options.
//
// Loading Qt or PulseAudio costs more than --version does, so this program links
// neither. It becomes (execv: the same process, arguments and environment)
// hourherald-clock for the clock (Qt widgets and PulseAudio) and hourherald-cli for
// every other option (PulseAudio and the interface's catalogue, Qt Core, no window
// system), so that a caller sees one process whatever runs. Both lie in the folder
// HH_HELPERS_FROM_BIN, relative to the folder that holds this program, in the build
// tree as when installed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_line.h"

namespace {

// Becomes the program `name` of the helpers' folder, with the same arguments;
// returns only when that fails.
int BecomeHelper(const char* name, char** argv) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    std::fprintf(stderr, "hourherald: cannot find where this program lies: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  self.resize(static_cast<size_t>(n));
  const std::string path = self.substr(0, self.rfind('/') + 1) + HH_HELPERS_FROM_BIN + "/" + name;
  execv(path.c_str(), argv);
  std::fprintf(stderr, "hourherald: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ParseCommandLine(argc, argv);
  switch (command.action) {
    case CommandAction::Version: PrintVersion(stdout); return kExitSuccess;
    case CommandAction::Clock: return BecomeHelper("hourherald-clock", argv);
    default: return BecomeHelper("hourherald-cli", argv);
  }
}
