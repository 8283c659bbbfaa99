/*
 * Keeps a locked list of the scratch folders in use, so that quitting can delete those whose jobs
 * have not ended. Engines are ended before the folders go, as a running one could write files
 * again.
 */
#include "document/services/ai/ScratchFolder.h"

#include "common/ChildProcess.h"
#include "document/services/ai/AI.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

std::mutex heldLock;
std::vector<fs::path>& held() {
  // Never freed, so the list can still be used while the program's statics are destroyed.
  static auto* folders = new std::vector<fs::path>;
  return *folders;
}

}  // namespace

ScratchFolder::ScratchFolder(fs::path folder) : folder_(std::move(folder)) {
  std::lock_guard guard(heldLock);
  held().push_back(folder_);
}

void ScratchFolder::remove() {
  if (!held_) return;
  held_ = false;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  std::lock_guard guard(heldLock);
  auto& all = held();
  if (auto it = std::find(all.begin(), all.end(), folder_); it != all.end()) all.erase(it);
}

void ScratchFolder::removeAll() {
  std::vector<fs::path> folders;
  {
    std::lock_guard guard(heldLock);
    folders = held();
  }
  std::error_code ignored;
  for (const auto& folder : folders) fs::remove_all(folder, ignored);
}

void AI::quit() {
  ChildProcess::terminateAll();
  ScratchFolder::removeAll();
}

}  // namespace vd::files
