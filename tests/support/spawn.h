// Starting a program without a shell, for the tools that run the clock and its
// peers (paplay, parec, xdotool, espeak-ng) as child processes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace spawn_process {

// Starts argv[0] (looked up on PATH when it holds no "/") with exactly the given
// environment ("NAME=value" entries), in `folder` unless that is empty, its input
// from /dev/null and its output and errors written to the files named. Returns the
// process id, or -1 when it could not be started. An empty `outPath` or `errPath`
// leaves that stream as the caller's.
inline pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& folder, const std::string& outPath, const std::string& errPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!outPath.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!errPath.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace spawn_process
