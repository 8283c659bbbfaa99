// A job's scratch folder under the caches folder. It goes when its job ends, and when the program
// quits while the job still runs: AI::quit() ends the engines first, then removes every scratch
// folder still held, so the caches folder keeps nothing of a job.
#pragma once

#include <filesystem>

namespace vd::files {

class ScratchFolder {
 public:
  // Takes charge of `folder` (made by the caller, or not at all).
  explicit ScratchFolder(std::filesystem::path folder);
  ~ScratchFolder() { remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return folder_; }
  // Removes the folder with its content now (a failure is ignored).
  void remove();
  // Removes every folder still held.
  static void removeAll();

 private:
  std::filesystem::path folder_;
  bool held_ = true;
};

}  // namespace vd::files
