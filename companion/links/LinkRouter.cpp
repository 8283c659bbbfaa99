#include "companion/links/LinkRouter.h"

#include "common/Text.h"
#include "common/Url.h"

#include <map>

namespace vd::companion {

namespace {

constexpr size_t kQuotedChars = 120;

using Kind = LinkAction::Kind;

LinkAction drawing(bool edit, std::string geom, std::string tool) {
  return LinkAction{Kind::startDrawing, edit, std::move(geom), std::move(tool), ""};
}

LinkAction only(Kind kind) { return LinkAction{kind, false, "", "", ""}; }

LinkAction logOnly(std::string message) { return LinkAction{Kind::logOnly, false, "", "", std::move(message)}; }

}  // namespace

LinkAction routeLink(std::string_view link) {
  auto url = parseUrl(link);
  if (!url) return logOnly("Ignored a link that is not valid: " + prefixChars(link, kQuotedChars));

  std::map<std::string, std::string> query;
  if (url->query)
    for (auto& [name, value] : queryItems(*url->query)) query.try_emplace(name, value.value_or(""));
  auto key = [&](const char* name) {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
  };

  const std::string host = lowerASCII(url->host.value_or(""));
  if (host == "draw") return drawing(false, key("g"), key("tool"));
  if (host == "edit") {
    std::string tool = key("tool");
    return drawing(true, key("g"), tool.empty() ? "direct" : tool);
  }
  if (host == "gradient") return drawing(true, key("g"), "gradient");
  if (host == "window") return only(Kind::showDrawWindow);
  if (host == "panel") return only(Kind::showSidePanel);
  if (host == "status") return only(Kind::showStatus);
  if (host == "open") return logOnly("Started from PowerPoint - the side panel can connect now.");
  if (host == "pane" || host == "browser") return only(Kind::openPanelPage);
  return logOnly("Unknown link: " + prefixChars(link, kQuotedChars));
}

}  // namespace vd::companion
