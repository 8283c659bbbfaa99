// Child processes for the programs' helpers (the AI engine): started from an argv list without a
// shell, with a pipe on standard input and one on standard output and standard error on
// /dev/null. The child gets no other descriptor of ours (everything from 3 up is closed in it)
// and the default broken-pipe action.
//
// A reader thread hands the output to `onOutput` as it comes, then an empty chunk at its end;
// only after that end does it reap the child by its pid and call `onExit`, so the last lines a
// child wrote before it exited are always delivered before its end. Writes are whole lines, one
// writer at a time, each bounded in time. Not for interactive terminals or for large inputs.
#pragma once

#include "common/Clock.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

class ChildProcess {
 public:
  using Output = std::function<void(std::string_view chunk)>;
  using Exit = std::function<void()>;

  // Starts `program` with `args` (argv[1…]). Nothing when it could not be started; `error` then
  // holds the system's description. The handlers run on the reader thread.
  static std::shared_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                             Output onOutput, Exit onExit, std::string* error = nullptr);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const;
  // True until the child has been seen to exit.
  bool isRunning() const;
  // Writes `line` (a line feed is added) to the child's input. False when the input is closed,
  // the child stopped reading for `limit` on the injectable clock, or the write failed; a line
  // that could only be written in part leaves the input closed, so no later line is glued to it.
  bool writeLine(std::string_view line, Clock::Duration limit = secs(10));
  // Closes the child's input (the end of its requests); later writes fail.
  void closeInput();
  // Asks the child to end (SIGTERM) and kills it (SIGKILL) when it has not exited within
  // `grace` on the injectable clock. Returns once it has exited.
  void terminate(Clock::Duration grace = secs(5));
  // Waits until the child has exited and its end was reported; false after `limit`.
  bool waitExit(Clock::Duration limit);

 private:
  struct State;
  explicit ChildProcess(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace vd
