/*
 * Starts a program found through the PATH with posix_spawnp, gathers its standard output and error
 * through one pipe, and waits for it to end.
 */
#include "Tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vd::companion::testing {

ToolRun runTool(const std::vector<std::string>& argv) {
  ToolRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before reading starts; otherwise the pipe never reports its end
  // and the loop below hangs.
  close(pipeFds[1]);
  if (spawned == 0) {
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      run.output.append(buf, size_t(n));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal keeps the initial -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  close(pipeFds[0]);
  return run;
}

}  // namespace vd::companion::testing
