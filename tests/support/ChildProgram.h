// Starts a built program as a child process with its own environment (no shell) and ends it
// with SIGTERM when the object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vd::test {

class ChildProgram {
 public:
  // `env` is the child's whole environment.
  ChildProgram(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True while the child has not exited.
  bool running();
  // Waits up to `limit` for the child to end: its wait status, or nothing while it still runs.
  std::optional<int> waitExit(std::chrono::milliseconds limit);

  // Runs a program to its end; its exit status and what it wrote on standard output and error.
  struct Finished {
    int status = -1;
    std::string out;
    std::string err;
  };
  static Finished run(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env);

 private:
  pid_t pid_ = -1;
};

}  // namespace vd::test
