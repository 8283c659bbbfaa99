// A fresh folder under the system's temporary folder for one test, removed with all its content
// when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace vd::test {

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

}  // namespace vd::test
