// Open and save panels: the program asks the user for a file to read or a place to write.
//
// Both calls run on the main thread and block it until the user answers (a modal panel); they
// give the chosen file, or nothing when the user cancelled. The open panel always chooses exactly
// one existing file, never a folder. The GTK host shows the toolkit's file chooser. The headless
// host shows nothing: a test's scripted one answers from its script, else as if the user
// cancelled; the one a program runs on without a display cannot show panels at all
// (canShowPanels), and callers report that instead of a cancel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vd::platform {

struct OpenPanelRequest {
  std::string message;
  std::string button;
  // File name extensions the user may choose (lower case, without the dot).
  std::vector<std::string> extensions;
  std::optional<std::filesystem::path> startFolder;
};

struct SavePanelRequest {
  std::string message;
  std::string name;  // suggested file name
  // The one type the file must have; nothing lets the user name any file.
  std::optional<std::string> extension;
  std::optional<std::filesystem::path> startFolder;
  bool showsExtension = true;
  bool canCreateFolders = true;
};

class Panels {
 public:
  virtual ~Panels() = default;
  virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
  virtual std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) = 0;
  // False when no panel can reach the user (no display): then a run answers nothing at once.
  virtual bool canShowPanels() const { return true; }
};

}  // namespace vd::platform
