// The built-in page for the pages the companion's windows and the drawing layer open, served
// when the web folder does not hold them.
#include "common/PlaceholderPage.h"
#include "companion/server/Server.h"

namespace vd::companion {

namespace fs = std::filesystem;

std::optional<Server::Reply> Server::placeholder(const fs::path& web, std::string_view path) {
  struct Page {
    std::string_view path;
    Placeholder kind;
  };
  // doc.html is the standard edition's document window, which loads its page from here.
  static constexpr Page kPages[] = {
      {"/pane.html", Placeholder::window},
      {"/doc.html", Placeholder::window},
      {"/overlay.html", Placeholder::layer},
  };
  for (const auto& page : kPages) {
    if (page.path != path) continue;
    // Anything of that name in the folder, even a broken link, is the page files' to answer.
    std::error_code ec;
    if (fs::symlink_status(web / page.path.substr(1), ec).type() != fs::file_type::not_found) return std::nullopt;
    return Reply{200, std::string(kPlaceholderType), placeholderPage(page.kind)};
  }
  return std::nullopt;
}

}  // namespace vd::companion
