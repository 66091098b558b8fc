// Runs a program with an argument list (no shell) and collects its exit code and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace voicetests {

struct RunResult {
  int ExitCode = -1;   // -1: did not start or did not exit normally
  std::string Output;  // stdout and stderr together
};

// Runs `program` (a path) with `arguments`, stdin from /dev/null, stdout and stderr into
// `outputFile`. `path`, when not null, replaces PATH in the program's environment.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputFile, const char* path = nullptr);

}  // namespace voicetests
