// The built-in pages for the editor pages the windows open (doc.html, start.html), answered
// under /web/ when the web folder does not hold them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files::WebPlaceholder {

// The answer for a GET of `path` (beginning with "/web/") with its query, or nothing when the
// page is not one of the windows' or `folder` holds it. doc.html names the open document that
// the query's "id" gives.
std::optional<std::string> answer(const std::optional<std::filesystem::path>& folder, std::string_view path,
                                  const std::map<std::string, std::string>& query);

}  // namespace vd::files::WebPlaceholder
