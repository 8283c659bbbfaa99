// A notice: a small borderless panel with a text on a dark rounded ground, floating above other
// windows without taking the keyboard focus. A click anywhere on it calls the click handler.
//
// Text is set in the system's sans-serif face at the given size, wrapping at word boundaries
// (inside a word when a word alone is too wide). Without a compositing manager the rounded
// corners show the panel's ground colour. Main thread only.
#pragma once

#include "common/Rect.h"

#include <functional>
#include <string>

namespace vd::platform {

struct NoticeSpec {
  std::string title;  // the window's name, for the window system's lists
  std::string text;
  double fontSize = 13;
  Rect frame;      // bottom-left screen coordinates
  Rect textFrame;  // inside the panel, from its top-left corner
  double cornerRadius = 10;
};

class NoticePanel {
 public:
  virtual ~NoticePanel() = default;
  // Takes the panel off the screen for good.
  virtual void close() = 0;
};

}  // namespace vd::platform
