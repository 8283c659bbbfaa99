// Alerts: a message, a longer explanation and buttons. runAlert blocks the main thread until the
// user answers (the window system keeps running); a sheet belongs to a window and answers
// through its callback. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vd::platform {

struct AlertRequest {
  std::string message;
  std::string informative;
  // Left to right as the reader meets them; empty gives one "OK" button. The first is the
  // default (Return).
  std::vector<std::string> buttons;
  // The alert window's title (the program's name); empty leaves it untitled.
  std::string title;
};

// The index of the button pressed; -1 when the alert was closed without a button.
using AlertAnswer = int;

}  // namespace vd::platform
