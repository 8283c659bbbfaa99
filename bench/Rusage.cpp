// Runs a command and prints its CPU seconds (user, system) and peak resident kilobytes, from the
// kernel's account of the finished process. A helper of bench/startup: a process started by a
// large parent (Python) inherits that parent's size as the floor of its peak, this small one's
// is hardly any.
//
//   bench_rusage COMMAND [ARG...]
//
// After the command's own output, the last line on standard error is
// "<exit status> <user s> <system s> <peak KiB>".
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_rusage COMMAND [ARG...]\n");
    return 2;
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  std::fprintf(stderr, "%d %.6f %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
              seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
  return 0;
}
