/*
 * Keeps key-value settings in a JSON file without caching them: a read parses the file anew, and a
 * change loads the whole object, alters it and writes it back. The store's mutex is held over that
 * full cycle, so two threads changing different keys of one store do not lose each other's change.
 */
#include "common/Defaults.h"

#include "common/Files.h"
#include "common/PathField.h"
#include "common/Paths.h"

#include <map>

namespace vd {

Defaults::Defaults(std::filesystem::path file) : file_(std::move(file)) {}

Defaults& Defaults::forProgram(const std::string& bundleID) {
  static std::mutex mutex;
  static auto* stores = new std::map<std::string, Defaults*>;
  // Keyed by the whole path, so a changed HOME (tests) gets its own store.
  auto file = Paths::preferences() / (bundleID + ".json");
  std::lock_guard lock(mutex);
  auto& slot = (*stores)[file.string()];
  // One object per path means one mutex per file. It is never deleted, so the returned reference
  // stays valid.
  if (!slot) slot = new Defaults(file);
  return *slot;
}

// Takes no lock itself: callers already hold mutex_, which is not recursive.
Json Defaults::load() const {
  auto text = readFile(file_);
  if (!text) return Json::object();
  auto value = parseJsonObject(*text);
  return value ? *value : Json::object();
}

bool Defaults::save(const Json& all) const { return writeFileAtomically(file_, dumpJson(all)); }

std::optional<Json> Defaults::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  Json all = load();
  auto it = all.find(key);
  // Only an absent key gives nothing; a key stored with a JSON null gives that null.
  if (it == all.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> Defaults::string(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return jsonString(load(), key);
}

std::optional<double> Defaults::number(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return jsonNumber(load(), key);
}

bool Defaults::set(const std::string& key, const Json& value) {
  std::lock_guard lock(mutex_);
  Json all = load();
  all[key] = value;
  return save(all);
}

// The result tells whether the file was written, not whether the key was there.
bool Defaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  Json all = load();
  all.erase(key);
  return save(all);
}

std::optional<std::string> Defaults::path(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return pathIn(load(), key);
}

bool Defaults::setPath(const std::string& key, const std::optional<std::string>& bytes) {
  std::lock_guard lock(mutex_);
  Json all = load();
  // An empty string still counts as a path to store; only nullopt erases.
  if (bytes) putPath(all, key, *bytes);
  else erasePath(all, key);
  return save(all);
}

}  // namespace vd
