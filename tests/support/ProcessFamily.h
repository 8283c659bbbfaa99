// A running program and the processes it started (the web engine's helpers, the companion a
// document program starts), read from /proc: what each is and how much memory it holds, for
// tests that bound what a program costs or end exactly what it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vd::test {

struct FamilyMember {
  pid_t pid = 0;
  std::string program;   // the file name of its program ("WebKitWebProcess")
  std::filesystem::path exe;  // the program's file as the system resolves it
  uint64_t pssKiB = 0;   // its proportional share of the memory it maps (smaps_rollup)
  uint64_t rssKiB = 0;   // its resident memory (VmRSS)
  bool maps(const std::string& file) const;  // a file of that name (or its start) is mapped
};

// The process and every process it started, their own children included; the process first.
std::vector<FamilyMember> processFamily(pid_t pid);

// The sum of the family's proportional shares: what the program and its helpers cost together.
uint64_t familyPssKiB(const std::vector<FamilyMember>& family);

// How many members run `program`.
size_t countRunning(const std::vector<FamilyMember>& family, const std::string& program);

// The descendants of `root` that run `program`, compared by file name when `program` has no
// folder, else by full path.
std::vector<pid_t> descendantsRunning(pid_t root, const std::filesystem::path& program);

// Ends a process that is not this one's child (SIGTERM, then SIGKILL after `grace`) and waits
// until it is gone or only its exit is left to be collected.
void endProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(20));

}  // namespace vd::test
