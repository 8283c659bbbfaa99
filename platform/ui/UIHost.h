// The window system as the programs see it: web windows, the status window, notices, alerts,
// open and save panels, the menu bar, the clipboard and this program's activation. One host is installed per process; until
// a program installs another, the headless host serves (it shows nothing, records every call and
// cannot show panels). On Linux the GTK host (platform/ui/gtk/GtkHost.h) serves whenever an X display is
// reachable.
//
// Call the host's operations on the main thread only.
#pragma once

#include "platform/ui/Activation.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/NoticePanel.h"
#include "platform/ui/Panels.h"
#include "platform/ui/StatusWindow.h"
#include "platform/ui/WebWindow.h"

#include <memory>

namespace vd::platform {

class UIHost : public Panels, public MenuHost, public Activation {
 public:
  // The installed host, or the process's headless host when none was installed.
  static std::shared_ptr<UIHost> current();
  // Installs `host` for the whole process; null puts the headless host back.
  static void install(std::shared_ptr<UIHost> host);

  // Whether windows reach a screen (false for the headless host).
  virtual bool hasDisplay() const = 0;

  virtual std::shared_ptr<WebWindow> createWebWindow(const WebWindowOptions& options) = 0;
  // Builds the window hidden.
  virtual std::shared_ptr<StatusWindow> createStatusWindow(const StatusWindowSpec& spec) = 0;

  // The size `text` takes set at `fontSize` and wrapped at `maxWidth`.
  virtual Size measureText(const std::string& text, double fontSize, double maxWidth) = 0;
  // Shows a notice at once; `clicked` runs on a click on it.
  virtual std::shared_ptr<NoticePanel> showNotice(const NoticeSpec& spec, std::function<void()> clicked) = 0;

  // A modal alert; blocks until answered.
  virtual AlertAnswer runAlert(const AlertRequest& request) = 0;
  // An alert attached to `window`; `answered` runs once with the answer.
  virtual void beginSheet(WebWindow& window, const AlertRequest& request,
                          std::function<void(AlertAnswer)> answered) = 0;

  // The system clipboard; it lives as long as the host.
  virtual Clipboard& clipboard() = 0;
};

}  // namespace vd::platform
