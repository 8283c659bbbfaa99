/*
 * Finds descendants by reading the parent of every process in /proc and climbing from each towards
 * the root. Ending a process relies on the same stat fields, where state Z marks one that has
 * exited but is not yet collected.
 */
#include "tests/support/ProcessTree.h"

#include "common/Files.h"

#include <signal.h>

#include <map>
#include <string>
#include <thread>

namespace vd::test {

namespace fs = std::filesystem;

namespace {

// The fields of /proc/<pid>/stat after the program's name, which may hold spaces: state first.
std::string statAfterName(pid_t pid) {
  auto stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096).value_or("");
  auto close = stat.rfind(')');
  // Skips the bracket and the space after it.
  return close == std::string::npos ? std::string() : stat.substr(close + 2);
}

bool gone(pid_t pid) {
  std::string fields = statAfterName(pid);
  return fields.empty() || fields[0] == 'Z';
}

}  // namespace

std::vector<pid_t> descendantsRunning(pid_t root, const fs::path& program) {
  std::map<pid_t, pid_t> parents;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    std::string fields = statAfterName(pid);  // "<state> <ppid> ..."
    auto space = fields.find(' ');
    // For "S 412 ..." the number after the first space is the parent, 412; atol stops at the next
    // space.
    if (space != std::string::npos) parents[pid] = pid_t(std::atol(fields.c_str() + space + 1));
  }
  auto descends = [&](pid_t pid) {
    // The parents are read one after another while processes come and go, so the climb is bounded
    // in case the links do not form a proper tree. It also stops at process 1.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
      auto it = parents.find(pid);
      if (it == parents.end()) return false;
      if (it->second == root) return true;
      pid = it->second;
    }
    return false;
  };
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : parents) {
    if (!descends(pid)) continue;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // The link cannot be read when the process has ended or may not be inspected; such a process
    // is left out.
    if (ec) continue;
    if (program.has_parent_path() ? exe == program : exe.filename() == program) found.push_back(pid);
  }
  return found;
}

void endProcess(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(pid, SIGTERM);
  for (auto end = std::chrono::steady_clock::now() + grace; !gone(pid) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!gone(pid)) ::kill(pid, SIGKILL);
}

}  // namespace vd::test
