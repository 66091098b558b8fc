// Runs a program with an argument list (no shell) and collects its exit code and output.
#include "tests/voices/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

// Builds the child's argument and environment arrays, spawns it, waits for it to end and only then
// reads its output back. Because the output goes to a file, not a pipe, a child that prints a lot
// cannot block while the parent waits.
extern char** environ;

namespace voicetests {

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputFile, const char* path) {
  std::vector<std::string> environment;
  // With a replacement given, the inherited PATH is dropped so that the child sees just one.
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (path == nullptr || std::strncmp(*variable, "PATH=", 5) != 0) environment.emplace_back(*variable);
  if (path != nullptr) environment.push_back(std::string("PATH=") + path);
  std::vector<std::string> all = {program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> envp, argv;
  // These pointers reach into the strings, so both string vectors must stay unchanged from here
  // until the spawn.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added: stderr must copy stdout after the open, and sharing its file
  // offset keeps the streams from overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t child = -1;
  int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RunResult run;
  if (error != 0) {
    run.Output = "cannot start " + program + ": " + std::strerror(error);
    return run;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      run.Output = std::string("waitpid: ") + std::strerror(errno);
      return run;
    }
  }
  // A child killed by a signal keeps -1, but its output is still read.
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  std::ifstream in(outputFile);
  run.Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

}  // namespace voicetests
