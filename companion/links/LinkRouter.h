// The companion's links ("qivdra://draw?g=…&tool=…" and the other hosts) turned into what the
// delegate does with them. Pure: routeLink only reads the text.
#pragma once

#include <string>
#include <string_view>

namespace vd::companion {

struct LinkAction {
  enum class Kind {
    startDrawing,    // edit, geom, tool
    showDrawWindow,  // the drawing window
    showSidePanel,   // the side panel window
    showStatus,      // the status window
    openPanelPage,   // the side-panel page in the browser
    logOnly,         // nothing but the log line in `message`
  };
  Kind kind = Kind::logOnly;
  bool edit = false;
  std::string geom;
  std::string tool;
  std::string message;

  bool operator==(const LinkAction&) const = default;
};

// Routes by the link's host (compared in lower case; the scheme is not looked at). Query keys:
// the first occurrence of a name wins, a key without a value counts as the empty text.
LinkAction routeLink(std::string_view link);

}  // namespace vd::companion
