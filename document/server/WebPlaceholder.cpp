#include "document/server/WebPlaceholder.h"

#include "common/Json.h"
#include "common/PlaceholderPage.h"
#include "document/server/StaticWeb.h"
#include "document/windows/DocWindows.h"

namespace vd::files::WebPlaceholder {

namespace fs = std::filesystem;

namespace {

std::string documentName(const std::map<std::string, std::string>& query) {
  auto id = query.find("id");
  if (id == query.end()) return {};
  auto record = DocWindows::shared().doc(id->second);
  if (!record) return {};
  return jsonString(*record, "name").value_or("");
}

}  // namespace

std::optional<std::string> answer(const std::optional<fs::path>& folder, std::string_view path,
                                  const std::map<std::string, std::string>& query) {
  const bool document = path == "/web/doc.html";
  if (!document && path != "/web/start.html") return std::nullopt;
  if (folder) {
    // Anything of that name in the folder, even a broken link, is the page files' to answer.
    std::error_code ec;
    if (fs::symlink_status(*folder / path.substr(5), ec).type() != fs::file_type::not_found) return std::nullopt;
  }
  return StaticWeb::raw(200, kPlaceholderType,
                        placeholderPage(Placeholder::window, document ? documentName(query) : std::string()));
}

}  // namespace vd::files::WebPlaceholder
