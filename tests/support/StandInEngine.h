// The stand-in engine program (tests/support/engine/stand_in_engine.py) as tests see it: where it
// lies, the modes it is told through its environment, and the processes it says it started.
#pragma once

#include "common/Files.h"
#include "common/Text.h"
#include "tests/support/TempFolder.h"

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vd::test {

inline const std::filesystem::path kStandInEngine =
    std::filesystem::path(VD_SOURCE_DIR) / "tests/support/engine/stand_in_engine.py";

// How the stand-in behaves: "ready", "die", "orphan" (dies while a child of its own keeps its
// output open) or "silent" (never answers).
struct StandInMode {
  const char* mode;
  const char* name;
};
inline const StandInMode kStandInModes[] = {
    {"ready", "ready and working"},
    {"die", "dies at once"},
    {"orphan", "dies while its child holds the output"},
    {"silent", "never answers"},
};

// Whether the process has ended (gone, or a zombie nobody reaped yet).
inline bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Waits up to a minute for the process to end.
inline bool awaitEnded(pid_t pid) {
  for (int i = 0; i < 6000 && !processEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return processEnded(pid);
}

// The pids the stand-ins noted in `file`: "engine" or "child" lines.
inline std::vector<pid_t> notedPids(const std::filesystem::path& file, const std::string& kind) {
  std::vector<pid_t> pids;
  for (const auto& line : splitLines(readFile(file).value_or("")))
    if (line.rfind(kind + " ", 0) == 0) pids.push_back(pid_t(std::stol(line.substr(kind.size() + 1))));
  return pids;
}

// Waits until `count` pids of `kind` were noted.
inline std::vector<pid_t> awaitPids(const std::filesystem::path& file, const std::string& kind, size_t count) {
  for (int i = 0; i < 6000 && notedPids(file, kind).size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return notedPids(file, kind);
}

// Points this process's stand-ins (started by code under test) at a mode and a pids file.
class StandInEnvironment {
 public:
  explicit StandInEnvironment(const std::string& mode) {
    ::setenv("VD_STAND_IN_MODE", mode.c_str(), 1);
    ::setenv("VD_STAND_IN_PIDS", pids().c_str(), 1);
  }
  ~StandInEnvironment() {
    ::unsetenv("VD_STAND_IN_MODE");
    ::unsetenv("VD_STAND_IN_PIDS");
  }
  std::filesystem::path pids() const { return folder_.path() / "pids"; }

 private:
  TempFolder folder_;
};

}  // namespace vd::test
