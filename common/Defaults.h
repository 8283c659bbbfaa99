// The user defaults store: one JSON object per program, kept in a file under
// ~/Library/Preferences and rewritten atomically (temporary file + rename) on every change.
// Safe to use from any thread. A missing or damaged file reads as empty.
#pragma once

#include "common/Json.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vd {

class Defaults {
 public:
  explicit Defaults(std::filesystem::path file);

  // The store of the named program ("com.orsolan.velkdravo.json" under Preferences); the
  // folder is read from HOME on every call.
  static Defaults& forProgram(const std::string& bundleID);

  std::optional<Json> get(const std::string& key) const;
  std::optional<std::string> string(const std::string& key) const;
  std::optional<double> number(const std::string& key) const;
  // Stores the value and writes the file; false when the file could not be written.
  bool set(const std::string& key, const Json& value);
  bool remove(const std::string& key);

  // A path kept under `key` with its bytes beside it when they are not UTF-8 (common/PathField.h),
  // both written in one change; none removes both.
  std::optional<std::string> path(const std::string& key) const;
  bool setPath(const std::string& key, const std::optional<std::string>& bytes);

  const std::filesystem::path& file() const { return file_; }

 private:
  Json load() const;
  bool save(const Json& all) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace vd
