// The displays attached to the machine, as the window system lists them.
//
// Frames are in the system's bottom-left screen coordinates (y grows upward; the first screen's
// top edge converts them to the companion's top-left coordinates). The first screen in the list
// is the one whose top-left corner is the origin of global coordinates.
//
// Without a display AbsentScreens knows no screen (the list is empty, there is no main screen
// and no pointer). The GTK host installs its own (the X server's monitors) with the other
// platform services (platform/Services.h); tests install a fake.
#pragma once

#include "common/Rect.h"

#include <optional>
#include <vector>

namespace vd::platform {

struct Screen {
  Rect frame;         // the whole screen
  Rect visibleFrame;  // without the menu bar and the Dock
  double backingScale = 1;  // pixels per point
  bool operator==(const Screen&) const = default;
};

class Screens {
 public:
  virtual ~Screens() = default;

  // Every screen, in the system's order. Main thread.
  virtual std::vector<Screen> list() const = 0;
  // The screen that holds the window with the keyboard focus; nothing when there is none.
  virtual std::optional<Screen> main() const = 0;
  // Where the mouse pointer is, in the same coordinates; nothing when it cannot be read.
  virtual std::optional<Point> pointer() const { return std::nullopt; }
};

class AbsentScreens final : public Screens {
 public:
  std::vector<Screen> list() const override { return {}; }
  std::optional<Screen> main() const override { return std::nullopt; }
};

}  // namespace vd::platform
