/*
 * Finds the companion's executable beside the running program, spawns it with GLib and returns an
 * object that tells the caller how the start went. The spawn gives a pipe from the child's
 * standard error, drained whenever failure() is called, and a child watch that stores the exit
 * status in a record shared with that object. The status arrives only while the main loop runs.
 * Without an executable the start link is queued for the desktop's URL opener, and the object
 * returned then never reports a failure.
 */
#include "document/bridge/CompanionStart.h"

#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Resources.h"
#include "common/Text.h"
#include "document/bridge/MainApp.h"
#include "platform/Services.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

// What is kept of the program's standard error: its first line is the sentence that says why.
constexpr size_t kMaxSaid = 4096;
constexpr size_t kMaxSentence = 300;

std::string runIt(const fs::path& program) {
  return "Run " + program.string() + " in a terminal to see why (its log is ~/Library/Logs/Velk Dravo.log).";
}

// Goes up two levels, from the program to its folder to the prefix: /opt/suite/bin/velkdravo gives
// /opt/suite.
std::string installIt(const fs::path& program) {
  const fs::path prefix = program.parent_path().parent_path();
  return "Install the whole suite there: cmake --install <build folder> --prefix " + prefix.string() + ".";
}

// How the program ended, set on the main thread when GLib reaps it.
struct Ending {
  // Written on the main thread and read on the waiting one. The status is stored before this flag,
  // so a reader that sees true also reads the final status.
  std::atomic<bool> ended{false};
  std::atomic<int> status{0};
};

// Owns the read end of the pipe and shares the Ending with the child watch, so this object can be
// dropped while the child still runs.
class SpawnedCompanion final : public StartedCompanion {
 public:
  SpawnedCompanion(fs::path program, uint16_t port, int said, std::shared_ptr<Ending> ending)
      : program_(std::move(program)), port_(port), said_(said), ending_(std::move(ending)) {}
  ~SpawnedCompanion() override { ::close(said_); }

  std::optional<std::string> failure() override {
    // Read before looking at the end, so what it wrote before it ended is all here.
    const bool ended = ending_->ended.load();
    readSaid();
    if (!ended) return std::nullopt;
    const int status = ending_->status.load();
    // A clean exit is no failure, so the caller goes on polling for the companion that took the
    // link.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    std::string line = firstLine();
    // The child's own words are preferred; the signal or exit status is reported only when it
    // wrote nothing but blank lines.
    if (!line.empty()) return program_.string() + " stopped: " + line;
    std::string how = WIFSIGNALED(status) ? "signal " + formatInt(WTERMSIG(status))
                                          : "exit status " + formatInt(WEXITSTATUS(status));
    return program_.string() + " stopped at once (" + how + "). " + runIt(program_);
  }

  std::string silence() const override {
    return program_.string() + " was started but does not answer on port " + formatInt(port_) + ". " + runIt(program_);
  }

 private:
  void readSaid() {
    char buffer[1024];
    ssize_t n;
    // The pipe is non-blocking: read gives -1 when it is empty for now and 0 at its end, and both
    // stop the loop. Bytes past the cap are still read but dropped, so a talkative child does not
    // fill the pipe while it is watched. The size is tested before appending, so the text can
    // reach 4095 + 1024 = 5119 bytes.
    while ((n = ::read(said_, buffer, sizeof buffer)) > 0)
      if (text_.size() < kMaxSaid) text_.append(buffer, size_t(n));
  }
  std::string firstLine() const {
    for (const auto& line : splitLines(text_))
      if (!trim(line).empty()) return oneLine(trim(line), kMaxSentence);
    return {};
  }

  fs::path program_;
  uint16_t port_;
  int said_;  // the read end of its standard error
  std::string text_;
  std::shared_ptr<Ending> ending_;
};

// The start link went to the desktop's handler: whether anything took it cannot be seen.
class DesktopStart final : public StartedCompanion {
 public:
  explicit DesktopStart(fs::path program) : program_(std::move(program)) {}
  std::optional<std::string> failure() override { return std::nullopt; }
  std::string silence() const override {
    return "its companion " + program_.string() + " is not installed, and no program the desktop opens " +
           MainApp::kStartLink + " with answered. " + installIt(program_);
  }

 private:
  fs::path program_;
};

// Runs in the child between fork and exec, where only async-signal-safe calls are allowed; setsid
// is one.
void ownSession(gpointer) { ::setsid(); }

void reaped(GPid pid, gint status, gpointer data) {
  auto* ending = static_cast<std::shared_ptr<Ending>*>(data);
  (*ending)->status = status;
  (*ending)->ended = true;
  g_spawn_close_pid(pid);
}

// GLib calls this when it drops the watch, after reaped has run; it frees the watch's own
// reference to the Ending.
void dropEnding(gpointer data) { delete static_cast<std::shared_ptr<Ending>*>(data); }

}  // namespace

fs::path companionProgram() {
  std::error_code ec;
  const auto self = runningProgram();
  // When the running program's path is unknown, the current folder is searched instead.
  return (self ? self->parent_path() : fs::current_path(ec)) / "velkdravo";
}

CompanionStart startCompanion(const Settings& s) {
  const fs::path program = companionProgram();
  if (::access(program.c_str(), X_OK) != 0) {
    if (s.testCompanion())
      return {nullptr, "its companion " + program.string() + " is not installed. " + installIt(program)};
    // Opening is left to the main thread, since this function may run on the wait's thread. It
    // returns before the link is opened, so the result says nothing about success.
    MainQueue::async([] { platform::services().urlOpener->open(MainApp::kStartLink); });
    return {std::make_shared<DesktopStart>(program), {}};
  }

  std::vector<std::string> env;
  // An inherited port is left out so that the entry added below is the only one; with two, the
  // child could read the wrong value.
  for (const auto& [name, value] : s.ENV)
    if (name != "QIVDRA_PORT") env.push_back(name + "=" + value);
  env.push_back("QIVDRA_PORT=" + formatInt(s.COMPANION_PORT));
  // Filled only once env is complete, because a growing env would move its strings and leave these
  // pointers dangling. Both vectors must live until the spawn call returns.
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::string link = MainApp::kStartLink;
  char* argv[] = {path.data(), link.data(), nullptr};

  GPid pid = 0;
  gint said = -1;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exit status for the child watch below; without it GLib would reap
  // the child itself and the watch could not report how it ended.
  const gboolean spawned = g_spawn_async_with_pipes(
      nullptr, argv, envp.data(), GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), ownSession,
      nullptr, &pid, nullptr, nullptr, &said, &error);
  if (!spawned) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return {nullptr, program.string() + " could not be started (" + why + "). " + runIt(program)};
  }
  ::fcntl(said, F_SETFL, ::fcntl(said, F_GETFL) | O_NONBLOCK);
  // GLib reaps it on the main loop whenever it ends, also long after this start is forgotten.
  auto ending = std::make_shared<Ending>();
  // The watch gets a heap-allocated shared_ptr of its own, which keeps the Ending alive after the
  // SpawnedCompanion is gone.
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, reaped, new std::shared_ptr<Ending>(ending), dropEnding);
  return {std::make_shared<SpawnedCompanion>(program, s.COMPANION_PORT, said, ending), {}};
}

}  // namespace vd::files
