// The status window's log view: a read-only text view that shows log lines in a small
// monospaced font. On Linux without a window host the view is a recording stand-in.
#pragma once

#include <string>

namespace vd::platform {

class LogView {
 public:
  virtual ~LogView() = default;
  // Appends one line (it ends with a line feed) and scrolls to the end. Main thread only.
  virtual void appendLine(const std::string& line) = 0;
};

}  // namespace vd::platform
