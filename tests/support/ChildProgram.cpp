/*
 * Starts programs with posix_spawn and reaps them, either as a child owned by an object or in one
 * call that waits for the end and captures both output streams. In an object a positive pid_
 * stands for a child not yet reaped. running() and waitExit() set it to -1 once they have reaped
 * the child, so the destructor cannot signal a number that the system has since given to another
 * process.
 */
#include "tests/support/ChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vd::test {

namespace {

// Spawns the program with exactly that environment; `actions` may redirect its streams.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  // The pointers are taken after both string vectors are complete; a vector that grew later would
  // move its strings and leave them dangling.
  std::vector<char*> argv, envp;
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns its error directly and does not search PATH, so `program` must be a path.
  if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env)
    : pid_(spawn(program, args, env, nullptr)) {}

ChildProgram::Finished ChildProgram::run(const std::string& program, const std::vector<std::string>& args,
                                         const std::map<std::string, std::string>& env) {
  Finished result;
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below
  // stay open there.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = spawn(program, args, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // Both streams at once, so that a child filling one pipe never waits on the other.
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  // Ends when both streams reach end of file, which can happen because the parent has closed its
  // own write ends. After a failed spawn that is at once.
  for (int open = 2; open > 0;) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || !streams[i].revents) continue;
      char buf[4096];
      ssize_t n = ::read(streams[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(streams[i].fd);
        // poll() skips negative descriptors, so a finished stream stays in the array without
        // waking it.
        streams[i].fd = -1;
        --open;
      }
    }
  }
  for (const auto& stream : streams)
    if (stream.fd >= 0) ::close(stream.fd);
  int status = 0;
  // The status remains -1 if the program did not start or was ended by a signal.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool ChildProgram::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Gives the raw wait status, to be read with WIFEXITED and the like. Once running() has seen the
// child end, that status is gone and this returns nothing.
std::optional<int> ChildProgram::waitExit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return status;
}

ChildProgram::~ChildProgram() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Waits without a limit, so that no zombie is left behind.
  waitpid(pid_, &status, 0);
}

}  // namespace vd::test
