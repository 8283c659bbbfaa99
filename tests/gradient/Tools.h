// Runs the outside checkers the gradient tests use (xmllint, unzip, python3) without a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vd::companion::testing {

struct ToolRun {
  int exitCode = -1;     // -1 when the tool could not be started or did not exit normally
  std::string output;    // standard output and standard error together
};

ToolRun runTool(const std::vector<std::string>& argv);

// A fresh folder under the system's temporary folder, removed by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to the file at `relative`, making its folders.
  void write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vd::companion::testing
