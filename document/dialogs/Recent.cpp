#include "document/dialogs/Recent.h"

#include "common/MainQueue.h"
#include "common/PathField.h"
#include "common/Paths.h"
#include "common/ResolvedPath.h"
#include "common/Text.h"
#include "document/base/Settings.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vd::files::Recent {

namespace fs = std::filesystem;

namespace {

constexpr size_t kListed = 16;

struct BookmarkDeleter {
  void operator()(GBookmarkFile* b) const { g_bookmark_file_free(b); }
};
using Bookmarks = std::unique_ptr<GBookmarkFile, BookmarkDeleter>;

// Where GLib keeps the list, read each time rather than from GLib's first-call cache, so the
// list follows HOME as every other file place does.
std::string listFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path folder = data && fs::path(data).is_absolute() ? fs::path(data) : Paths::home() / ".local/share";
  return (folder / "recently-used.xbel").string();
}

// The list shared with other programs; a folder that cannot be made leaves it unchanged.
void save(GBookmarkFile* bookmarks) {
  std::string path = listFile();
  g_mkdir_with_parents(fs::path(path).parent_path().c_str(), 0700);
  g_bookmark_file_to_file(bookmarks, path.c_str(), nullptr);
}

// The name this program's entries carry; the edition's own.
const std::string& appName() { return settings().bundleID; }

Bookmarks load() {
  Bookmarks bookmarks(g_bookmark_file_new());
  g_bookmark_file_load_from_file(bookmarks.get(), listFile().c_str(), nullptr);  // none yet: empty
  return bookmarks;
}

std::optional<std::string> pathOf(const char* uri) {
  gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
  if (!path) return std::nullopt;
  std::string out(path);
  g_free(path);
  return out;
}

// The paths of the first 16 recent files of this program that still exist, newest first.
std::vector<std::string> listedPaths() {
  Bookmarks bookmarks = load();
  struct Entry {
    std::string path;
    gint64 stamp;
  };
  std::vector<Entry> entries;
  gsize count = 0;
  gchar** uris = g_bookmark_file_get_uris(bookmarks.get(), &count);
  for (gsize i = 0; i < count; ++i) {
    if (!g_bookmark_file_has_application(bookmarks.get(), uris[i], appName().c_str(), nullptr)) continue;
    auto path = pathOf(uris[i]);
    if (!path) continue;
    GDateTime* modified = g_bookmark_file_get_modified_date_time(bookmarks.get(), uris[i], nullptr);
    entries.push_back({*path, modified ? g_date_time_to_unix(modified) * 1000000 + g_date_time_get_microsecond(modified) : 0});
  }
  g_strfreev(uris);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stamp > b.stamp; });

  std::vector<std::string> paths;
  for (const auto& entry : entries) {
    if (paths.size() == kListed) break;
    std::error_code ec;
    if (fs::exists(entry.path, ec)) paths.push_back(entry.path);
  }
  return paths;
}

}  // namespace

Json list() {
  Json files = Json::array();
  for (const auto& path : listedPaths()) {
    fs::path p(path);
    Json file = {{"name", validUTF8(p.filename().string())}};
    putPath(file, "path", path);
    putPath(file, "folder", p.parent_path().string());
    files.push_back(std::move(file));
  }
  return files;
}

std::optional<std::string> find(const Json& asked) {
  auto bytes = pathIn(asked, "path");
  if (!bytes) return std::nullopt;
  const auto paths = listedPaths();
  if (std::find(paths.begin(), paths.end(), *bytes) != paths.end()) return bytes;
  // A page that sends back only the text it was shown: it names a file when no other looks alike.
  std::optional<std::string> shown;
  for (const auto& path : paths) {
    if (validUTF8(path) != *bytes) continue;
    if (shown) return std::nullopt;
    shown = path;
  }
  return shown;
}

void note(const fs::path& given) {
  if (!given.is_absolute() || given == "/") return;
  const fs::path file = resolvedPath(given, "/");
  MainQueue::async([file] {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return;
    Bookmarks bookmarks = load();
    const std::string exec = (settings().args.empty() ? appName() : settings().args[0]) + " %u";
    if (!g_bookmark_file_has_item(bookmarks.get(), uri))
      g_bookmark_file_set_mime_type(bookmarks.get(), uri, "application/octet-stream");
    g_bookmark_file_add_application(bookmarks.get(), uri, appName().c_str(), exec.c_str());
    save(bookmarks.get());
    g_free(uri);
  });
}

void clear() {
  Bookmarks bookmarks = load();
  bool changed = false;
  gsize count = 0;
  gchar** uris = g_bookmark_file_get_uris(bookmarks.get(), &count);
  for (gsize i = 0; i < count; ++i) {
    if (!g_bookmark_file_remove_application(bookmarks.get(), uris[i], appName().c_str(), nullptr)) continue;
    changed = true;
    gsize left = 0;
    g_strfreev(g_bookmark_file_get_applications(bookmarks.get(), uris[i], &left, nullptr));
    if (left == 0) g_bookmark_file_remove_item(bookmarks.get(), uris[i], nullptr);
  }
  g_strfreev(uris);
  if (changed) save(bookmarks.get());
}

}  // namespace vd::files::Recent
