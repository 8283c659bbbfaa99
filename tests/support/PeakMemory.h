// How far some work raises this process's resident memory at its peak: the measure tests use for
// hostile input, never a clock.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace vd::test {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it is missing.
inline uint64_t statusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
  return 0;
}

// The growth in KiB. The work runs in a child process, whose high-water mark is first reset to
// what it shares with this one; nothing when the child gave no answer.
inline std::optional<uint64_t> peakGrowthKiB(const std::function<void()>& work) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    uint64_t before = statusKiB("VmRSS");
    work();
    uint64_t peak = statusKiB("VmHWM");
    // A missing figure gives no answer rather than a growth that was never measured.
    if (before != 0 && peak != 0) {
      uint64_t growth = peak - before;
      (void)!write(out[1], &growth, sizeof growth);
    }
    _exit(0);
  }
  close(out[1]);
  uint64_t growth = 0;
  bool answered = child > 0 && read(out[0], &growth, sizeof growth) == sizeof growth;
  close(out[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (!answered) return std::nullopt;
  return growth;
}

// The growth in whole MiB; UINT64_MAX when the child gave no answer.
inline uint64_t peakGrowthMiB(const std::function<void()>& work) {
  auto kib = peakGrowthKiB(work);
  return kib ? *kib / 1024 : UINT64_MAX;
}

}  // namespace vd::test
