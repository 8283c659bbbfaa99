#include "document/server/StaticWeb.h"

#include "common/OpenFile.h"
#include "common/Numbers.h"
#include "common/Resources.h"
#include "common/Text.h"

namespace vd::files::StaticWeb {

namespace fs = std::filesystem;

namespace {

bool holdsPage(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "doc.html", ec);
}

// A name that stays directly inside the folder: no subfolder, no "..", no hidden file, and no
// NUL byte, which would cut the name short when it reaches the system.
bool servable(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.front() != '.' &&
         name.find('\0') == std::string_view::npos;
}

// The file of that name in the folder (its links resolved already), when it lies directly in the
// folder: a link is followed only when it leads to a file directly in the folder. Only a link
// costs the full resolution.
std::optional<fs::path> insideFolder(const fs::path& resolvedFolder, std::string_view name) {
  std::error_code ec;
  fs::path file = resolvedFolder / std::string(name);
  if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
  file = fs::canonical(file, ec);
  if (ec || file.parent_path() != resolvedFolder) return std::nullopt;
  return file;
}

std::string notFound() { return raw(404, "text/plain", "not found"); }

WireAnswer serveResolved(const std::optional<fs::path>& resolvedFolder, std::string_view path) {
  std::string_view name = path.size() > 5 ? path.substr(5) : std::string_view();
  if (!resolvedFolder || !servable(name)) return {notFound(), {}, {}};
  auto file = insideFolder(*resolvedFolder, name);
  if (!file) return {notFound(), {}, {}};
  // Only a regular file opens: a FIFO or device would block the network thread.
  auto opened = OpenFile::open(*file);
  if (!opened) return {notFound(), {}, {}};
  std::string_view type = "application/octet-stream";
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    auto it = TYPES().find(lowerASCII(name.substr(dot + 1)));
    if (it != TYPES().end()) type = it->second;
  }
  std::string bytes = head(200, type, opened->size());
  return {std::move(bytes), {}, std::move(opened)};
}

}  // namespace

std::optional<fs::path> find(const fs::path& programFile) {
  fs::path folder = resourcesFolder(programFile) / kDocumentResources / "web";
  if (holdsPage(folder)) return folder;
  return std::nullopt;
}

const std::optional<fs::path>& dir() {
  static const auto* folder = [] {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return new std::optional<fs::path>(ec ? std::nullopt : find(program));
  }();
  return *folder;
}

const std::map<std::string, std::string>& TYPES() {
  static const auto* types = new std::map<std::string, std::string>{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"jpg", "image/jpeg"},
  };
  return *types;
}

WireAnswer serve(std::string_view path) {
  // The shipped folder is resolved once, not for every request.
  static const auto* resolved = [] {
    auto* folder = new std::optional<fs::path>;
    std::error_code ec;
    if (dir()) *folder = fs::canonical(*dir(), ec);
    if (ec) folder->reset();
    return folder;
  }();
  return serveResolved(*resolved, path);
}

WireAnswer serve(const std::optional<fs::path>& folder, std::string_view path) {
  std::error_code ec;
  if (!folder) return {notFound(), {}, {}};
  fs::path resolved = fs::canonical(*folder, ec);
  if (ec) return {notFound(), {}, {}};
  return serveResolved(resolved, path);
}

std::string head(int status, std::string_view type, uint64_t length) {
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
  std::string out;
  out.reserve(128 + type.size());
  out += "HTTP/1.1 ";
  out += formatInt(status);
  out += ' ';
  out += reason;
  out += "\r\nContent-Type: ";
  out += type;
  out += "\r\nContent-Length: ";
  out += formatInt(int64_t(length));
  out += "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
  return out;
}

std::string raw(int status, std::string_view type, std::string_view body) {
  std::string out = head(status, type, body.size());
  out += body;
  return out;
}

}  // namespace vd::files::StaticWeb
