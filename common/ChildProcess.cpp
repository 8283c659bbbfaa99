#include "common/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace vd {

struct ChildProcess::State {
  std::mutex mutex;  // guards input and exited; the child is reaped under it
  std::condition_variable cv;
  pid_t pid = -1;
  int input = -1;
  bool exited = false;    // reaped
  bool reported = false;  // onExit has returned
  std::mutex writer;  // one writer (or closer) of the input at a time
  Output onOutput;
  Exit onExit;

  // Runs on the reader thread: the output until its end or the child's exit, then the exit.
  // `exitWatch` is a pidfd of the child, or -1 where the system has none (the end of the output
  // then stands for the exit).
  void read(int output, int exitWatch) {
    char buffer[65536];
    for (bool open = true; open;) {
      pollfd watched[2] = {{output, POLLIN, 0}, {exitWatch, POLLIN, 0}};
      if (::poll(watched, exitWatch >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (exitWatch >= 0 && watched[1].revents) {
        // Gone: what it wrote before is in the pipe already; a child of its own that holds the
        // output open does not hold us, and the bound keeps one that goes on writing from it.
        for (int i = 0; i < 16 && deliver(output, buffer, sizeof buffer); ++i) {
        }
        open = false;
      } else if (watched[0].revents) {
        open = deliver(output, buffer, sizeof buffer);
      }
    }
    ::close(output);
    if (exitWatch >= 0) ::close(exitWatch);
    if (onOutput) onOutput({});
    // Wait for the exit without reaping, so the pid cannot be reused while terminate() may
    // still signal its group; the reap itself happens under the lock.
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(mutex);
      // Whatever the child started and left behind goes with it.
      ::kill(-pid, SIGKILL);
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      exited = true;
    }
    cv.notify_all();
    if (onExit) onExit();
    {
      std::lock_guard lock(mutex);
      reported = true;
    }
    cv.notify_all();
  }

  // Hands on what the output holds now; false at its end (or on an error).
  bool deliver(int output, char* buffer, size_t size) {
    for (;;) {
      ssize_t n = ::read(output, buffer, size);
      if (n > 0) {
        if (onOutput) onOutput(std::string_view(buffer, size_t(n)));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && errno == EAGAIN;
    }
  }

  void terminate(Clock::Duration grace) {
    std::unique_lock lock(mutex);
    if (exited) return;
    ::kill(-pid, SIGTERM);
    Clock& clock = Clock::current();
    if (clock.waitUntil(lock, cv, clock.now() + grace, [this] { return exited; })) return;
    ::kill(-pid, SIGKILL);
    cv.wait(lock, [this] { return exited; });
  }
};

namespace {

std::string describe(int error) { return std::strerror(error); }

std::mutex registryLock;

void closeBoth(int fds[2]) {
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
}

}  // namespace

std::vector<std::weak_ptr<ChildProcess::State>>& ChildProcess::registry() {
  static auto* children = new std::vector<std::weak_ptr<State>>;
  return *children;
}

ChildProcess::ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() { closeInput(); }

std::shared_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                                  Output onOutput, Exit onExit, std::string* error) {
  // Writing to a child that has gone must fail with EPIPE rather than end this process.
  static std::once_flag ignorePipe;
  std::call_once(ignorePipe, [] { ::signal(SIGPIPE, SIG_IGN); });

  auto fail = [&](int code) -> std::shared_ptr<ChildProcess> {
    if (error) *error = describe(code);
    return nullptr;
  };
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0) return fail(errno);
  if (pipe2(out, O_CLOEXEC) != 0) {
    int code = errno;
    closeBoth(in);
    return fail(code);
  }
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (null >= 0) posix_spawn_file_actions_adddup2(&actions, null, 2);
  else posix_spawn_file_actions_addclose(&actions, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int code = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  if (null >= 0) ::close(null);
  if (code != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return fail(code);
  }
  // Our end of the input never blocks, so a write can be bounded in time.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);

  auto state = std::make_shared<State>();
  state->pid = pid;
  state->input = in[1];
  state->onOutput = std::move(onOutput);
  state->onExit = std::move(onExit);
  int output = out[0];
  fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
  // Through syscall(): the C library's own declaration of pidfd_open lacks C linkage here.
  int exitWatch = int(::syscall(SYS_pidfd_open, pid, 0));
  {
    std::lock_guard guard(registryLock);
    auto& children = registry();
    std::erase_if(children, [](const auto& child) { return child.expired(); });
    children.push_back(state);
  }
  std::thread([state, output, exitWatch] { state->read(output, exitWatch); }).detach();
  return std::shared_ptr<ChildProcess>(new ChildProcess(state));
}

pid_t ChildProcess::pid() const { return state_->pid; }

bool ChildProcess::isRunning() const {
  std::lock_guard lock(state_->mutex);
  return !state_->exited;
}

bool ChildProcess::writeLine(std::string_view line, Clock::Duration limit) {
  std::lock_guard writer(state_->writer);
  int fd;
  {
    std::lock_guard lock(state_->mutex);
    fd = state_->input;
  }
  if (fd < 0) return false;
  std::string bytes(line);
  bytes += '\n';
  Clock& clock = Clock::current();
  auto deadline = clock.now() + limit;
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && clock.now() < deadline) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 20);
      continue;
    }
    break;
  }
  if (written == bytes.size()) return true;
  if (written > 0) {
    std::lock_guard lock(state_->mutex);
    ::close(state_->input);
    state_->input = -1;
  }
  return false;
}

void ChildProcess::closeInput() {
  std::lock_guard writer(state_->writer);
  std::lock_guard lock(state_->mutex);
  if (state_->input >= 0) ::close(state_->input);
  state_->input = -1;
}

void ChildProcess::terminate(Clock::Duration grace) { state_->terminate(grace); }

void ChildProcess::terminateAll(Clock::Duration grace) {
  std::vector<std::shared_ptr<State>> running;
  {
    std::lock_guard guard(registryLock);
    for (const auto& child : registry())
      if (auto state = child.lock()) running.push_back(std::move(state));
  }
  for (const auto& state : running) state->terminate(grace);
}

bool ChildProcess::waitExit(Clock::Duration limit) {
  std::unique_lock lock(state_->mutex);
  Clock& clock = Clock::current();
  return clock.waitUntil(lock, state_->cv, clock.now() + limit, [this] { return state_->reported; });
}

}  // namespace vd
