// The start that the clock's program and the options' program share: the process's name, the interface's language and the command line.
#pragma once

#include <functional>

#include "app/command_line.h"
#include "platform/desktop/catalogue/catalogue.h"

// Names the process after the command (ps, top and killall still see "hourherald", as
// the command was), installs the catalogue of the interface's language (chosen from the
// locale variables) for the whole run, reads the command line and takes its --voices
// folder; then returns what `program` returns for that command line. Every text from
// here on, the command line's errors included, is in the interface's language.
int RunDesktopProgram(int argc, char** argv,
                      const std::function<int(const CommandLine& command, const DesktopCatalogue& catalogue)>& program);
