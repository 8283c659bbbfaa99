/*
 * Walks a process and its children through /proc and records each one's program and memory. The
 * walk gives a list in which a parent precedes its children, and the sums, counts and searches
 * work on that list. It is a snapshot: processes may end while it is taken, and their missing
 * files then read as empty text or zero instead of raising an error. FamilyMember::maps reads
 * /proc afresh when called, so it reflects that later moment.
 */
#include "tests/support/ProcessFamily.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <signal.h>

#include <thread>

namespace vd::test {

namespace {

std::string proc(pid_t pid, const std::string& file) {
  return readFile("/proc/" + std::to_string(pid) + "/" + file).value_or("");
}

// A figure in kB of a /proc file's "Key:   123 kB" line; 0 when missing.
uint64_t kib(const std::string& text, const std::string& key) {
  for (const auto& line : splitLines(text))
    if (line.starts_with(key + ":")) {
      auto words = split(trim(line.substr(key.size() + 1)), ' ');
      return words.empty() ? 0 : parseUnsigned(words.front()).value_or(0);
    }
  return 0;
}

void collect(pid_t pid, std::vector<FamilyMember>& into) {
  const std::string args = proc(pid, "cmdline");
  FamilyMember m;
  m.pid = pid;
  // Arguments are separated by zero bytes, so the text before the first one is the name the
  // program was started with. That can differ from `exe`, which the system resolves.
  m.program = std::filesystem::path(args.substr(0, args.find('\0'))).filename().string();
  m.pssKiB = kib(proc(pid, "smaps_rollup"), "Pss");
  m.rssKiB = kib(proc(pid, "status"), "VmRSS");
  std::error_code ec;
  m.exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  // Added before its children are visited, which keeps the starting process at index 0.
  into.push_back(m);
  // A child is listed under the thread that started it.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    for (const auto& word : split(trim(readFile(task.path() / "children").value_or("")), ' '))
      if (auto child = parseUnsigned(word)) collect(pid_t(*child), into);
}

// Gone, or only its exit left to be collected.
bool gone(pid_t pid) {
  const std::string stat = proc(pid, "stat");
  // The program's name stands in brackets and may itself contain one, so the last bracket is the
  // one that ends it.
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

}  // namespace

bool FamilyMember::maps(const std::string& file) const {
  for (const auto& line : splitLines(proc(pid, "maps")))
    if (line.find("/" + file) != std::string::npos) return true;
  return false;
}

std::vector<FamilyMember> processFamily(pid_t pid) {
  std::vector<FamilyMember> family;
  collect(pid, family);
  return family;
}

uint64_t familyPssKiB(const std::vector<FamilyMember>& family) {
  uint64_t total = 0;
  for (const auto& m : family) total += m.pssKiB;
  return total;
}

size_t countRunning(const std::vector<FamilyMember>& family, const std::string& program) {
  size_t n = 0;
  for (const auto& m : family) n += m.program == program;
  return n;
}

std::vector<pid_t> descendantsRunning(pid_t root, const std::filesystem::path& program) {
  std::vector<pid_t> found;
  auto family = processFamily(root);
  // Starts at 1 to leave out the root itself.
  for (size_t i = 1; i < family.size(); ++i)
    if (program.has_parent_path() ? family[i].exe == program : family[i].exe.filename() == program)
      found.push_back(family[i].pid);
  return found;
}

void endProcess(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(pid, SIGTERM);
  // Checks every 20 ms, so a process that ends early does not cost the whole grace period.
  for (auto end = std::chrono::steady_clock::now() + grace; !gone(pid) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!gone(pid)) ::kill(pid, SIGKILL);
}

}  // namespace vd::test
