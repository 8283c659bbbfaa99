// Temporary folders for tests, removed with all their content when the object goes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vd::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A temporary folder that HOME points at while the object lives, so every Library path of the
// programs lands inside it. With `logs` the Logs folder exists (the log never creates it).
class TempHome : public TempFolder {
 public:
  explicit TempHome(bool logs = true);
  ~TempHome();

  std::filesystem::path logFile() const { return path() / "Library/Logs/Velk Dravo.log"; }

 private:
  std::optional<std::string> previous_;
};

}  // namespace vd::test
