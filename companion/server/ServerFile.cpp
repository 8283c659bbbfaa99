#include "common/Text.h"
#include "companion/server/Server.h"

#include <optional>
#include <vector>

namespace vd::companion {

namespace fs = std::filesystem;

namespace {

// The file named by the pieces (none "." or "..") below `web`, which has its links resolved
// already: checking each piece for a link costs one call, and only a path that holds links goes
// through the full resolution. Nothing when the file does not exist.
std::optional<fs::path> resolvedBelow(const fs::path& web, const std::vector<std::string>& pieces) {
  fs::path full = web;
  std::error_code ec;
  for (size_t i = 0; i < pieces.size(); ++i) {
    full /= pieces[i];
    fs::file_status status = fs::symlink_status(full, ec);
    if (ec) return std::nullopt;
    if (fs::is_symlink(status)) {
      for (size_t rest = i + 1; rest < pieces.size(); ++rest) full /= pieces[rest];
      fs::path resolved = fs::canonical(full, ec);
      if (ec) return std::nullopt;
      return resolved;
    }
  }
  return full;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& Server::types() {
  static const auto* table = new std::map<std::string, std::string, std::less<>>{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"json", "application/json; charset=utf-8"},
  };
  return *table;
}

Server::Reply Server::file(const fs::path& web, std::string_view path) {
  auto notFound = [] { return Reply{404, "text/plain; charset=utf-8", "Not found", {}}; };
  std::vector<std::string> pieces;
  for (auto& piece : split(path, '/'))
    if (!piece.empty()) pieces.push_back(std::move(piece));
  if (pieces.empty()) return notFound();
  // A leading "." also refuses ".." and hidden files.
  for (const auto& piece : pieces)
    if (piece.front() == '.' || piece.find('\\') != std::string::npos || piece.find('\0') != std::string::npos)
      return notFound();

  const std::string& name = pieces.back();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return notFound();
  auto type = types().find(lowerASCII(std::string_view(name).substr(dot + 1)));
  if (type == types().end()) return notFound();

  auto full = resolvedBelow(web, pieces);
  // A link that leads out of the folder is refused.
  if (!full || !startsWith(full->native(), web.native() + "/")) return notFound();
  // Only a regular file opens: a FIFO or device would block the network thread.
  auto opened = OpenFile::open(*full);
  if (!opened) return notFound();
  return {200, type->second, {}, std::move(*opened)};
}

}  // namespace vd::companion
