// Child processes for the programs' helpers (the AI engine): started from an argv list without a
// shell, with a pipe on standard input and one on standard output and standard error on
// /dev/null. The child gets no other descriptor of ours (everything from 3 up is closed in it)
// and the default broken-pipe action, and leads a process group of its own, so that whatever it
// starts in turn can be ended with it.
//
// A reader thread hands the output to `onOutput` as it comes, then an empty chunk at its end, then
// calls `onExit`. The end is the child's own exit, watched through a pidfd: a child of the child
// that still holds the output open does not keep the end from being seen. The output the child
// wrote before it exited is delivered first; when it has exited, what is left of its group is
// killed, and only then is the child reaped, so the group's number cannot have been reused by
// then. Writes are whole lines, one writer at a time, each bounded in time. Not for interactive
// terminals or for large inputs.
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
  // Asks the child's process group to end (SIGTERM) and kills it (SIGKILL) when the child has not
  // exited within `grace` on the injectable clock. Returns once the child has exited.
  void terminate(Clock::Duration grace = secs(5));
  // Waits until the child has exited and its end was reported; false after `limit`.
  bool waitExit(Clock::Duration limit);

  // Ends every child started here that still runs, with its group; for the program's quit.
  static void terminateAll(Clock::Duration grace = secs(2));

 private:
  struct State;
  // Every child started and not yet gone, for terminateAll().
  static std::vector<std::weak_ptr<State>>& registry();
  explicit ChildProcess(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace vd
