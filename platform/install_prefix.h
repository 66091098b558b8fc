// The prefix the running program is installed in, found from its own file, where the voices and the catalogues of the installation lie (share/hourherald/...).
//
// The program is <prefix>/bin/hourherald, or one of the programs it becomes,
// <prefix>/libexec/hourherald/hourherald-clock and hourherald-cli: the prefix is the
// folder above the one holding the program, or two folders above when that folder is
// named hourherald. The build tree has the same layout (build/app, build/libexec/hourherald).
#pragma once

#include <string>

// The prefix without a trailing slash ("/" for the root), or empty when the program's
// own file cannot be read.
std::string InstallPrefix();
