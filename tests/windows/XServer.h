// An X server of the test process's own: Xvfb on a display number it picks itself (-displayfd),
// without TCP, with HOME and XAUTHORITY in a temporary folder, ended when the process ends. The
// tools that read windows back from it (xdotool, xwininfo) run against it too.
#pragma once

#include "tests/support/TempFolder.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vd::test {

struct XWindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;  // X coordinates, top-left origin
};

class XServer {
 public:
  // The process's server, started on first use; null when Xvfb is not installed or did not
  // start (`why` says which).
  static XServer* shared(std::string* why = nullptr);
  // Starts the server and the GTK host in this process on it (once); false when either fails.
  static bool startHost(std::string* why);

  ~XServer();

  const std::string& display() const { return display_; }
  // DISPLAY, XAUTHORITY, HOME and PATH for a program that should use this server.
  std::map<std::string, std::string> environment() const;

  // Windows whose name matches `pattern` (xdotool search --name; a regular expression).
  std::vector<std::string> windowsNamed(const std::string& pattern) const;
  std::optional<XWindowGeometry> geometry(const std::string& window) const;
  // The window's input shape as the server keeps it (SHAPE extension): the rectangles in window
  // coordinates, in the server's order; nothing when the window or the extension is missing.
  std::optional<std::vector<XWindowGeometry>> inputShape(const std::string& window) const;
  std::string nameOf(const std::string& window) const;
  // Whether `window` is mapped and all its ancestors are, so that it can take the focus.
  bool viewable(const std::string& window) const;
  // Focuses `window`, once it is viewable, and types keys into it (xdotool key names: "ctrl+alt+t").
  void pressKeys(const std::string& window, const std::string& keys) const;

  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 800;

 private:
  XServer() = default;
  bool start(std::string* why);
  std::string tool(const std::string& program, const std::vector<std::string>& args) const;

  TempFolder home_;
  std::string display_;
  int pid_ = -1;
};

}  // namespace vd::test
