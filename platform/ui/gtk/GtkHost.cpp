/*
 * Opens the X display through GTK and offers the result as one UIHost, whose methods mostly
 * forward to the dialog, notice, menu and web window code beside it. Construction order matters:
 * GTK must be initialised before the host object exists, because its members already ask GTK for
 * the clipboard and build menu objects. A failed start hands back a problem text and installs
 * nothing.
 */
#include "platform/ui/gtk/GtkHost.h"

#include "platform/ui/gtk/GtkParts.h"

#include <cstdlib>

namespace vd::platform {

namespace {

using namespace gtkhost;

// Holds what outlives a single call: the web context handed to each new web window, the one menu
// model shown in several windows, and the clipboard. The rest is passed straight on.
class GtkUI final : public UIHost {
 public:
  // One ephemeral store for every view: pages keep nothing on disk. The views share one web
  // process (platform/ui/gtk/GtkWebWindow.cpp).
  GtkUI() : context_(webkit_web_context_new_ephemeral()) {}

  bool hasDisplay() const override { return true; }

  std::shared_ptr<WebWindow> createWebWindow(const WebWindowOptions& options) override {
    return makeWebWindow(context_, options);
  }
  std::shared_ptr<StatusWindow> createStatusWindow(const StatusWindowSpec& spec) override {
    return makeStatusWindow(spec);
  }
  Size measureText(const std::string& text, double fontSize, double maxWidth) override {
    return measureNoticeText(text, fontSize, maxWidth);
  }
  std::shared_ptr<NoticePanel> showNotice(const NoticeSpec& spec, std::function<void()> clicked) override {
    return makeNotice(spec, std::move(clicked));
  }
  AlertAnswer runAlert(const AlertRequest& request) override { return runAlertDialog(request); }
  void beginSheet(WebWindow& window, const AlertRequest& request, std::function<void(AlertAnswer)> answered) override {
    beginSheetDialog(gtkWindowOf(window), request, std::move(answered));
  }
  std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override {
    return runOpenChooser(request);
  }
  std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override {
    return runSaveChooser(request);
  }
  void setMenuBar(MenuBar bar, MenuHandlers handlers) override { menus_.set(std::move(bar), std::move(handlers)); }
  void showMenuBar(WebWindow& window) override { menus_.show(gtkWindowOf(window)); }
  void setWindowsList(std::vector<ListedWindow> windows) override { menus_.list(std::move(windows)); }
  // The reference points into this host, so it is valid only as long as the host is.
  Clipboard& clipboard() override { return clipboard_; }
  // X11 has no Dock, menu bar or application activation: presenting a window raises it.
  void setActivationPolicy(ActivationPolicy) override {}
  void activateSelf() override {}

 private:
  WebKitWebContext* context_;
  GtkMenus menus_;
  GtkClipboardItems clipboard_;
};

}  // namespace

WindowHostParts makeGtkHost() {
  // The programs' text and numbers never go through the locale; GTK would set it from the
  // environment.
  gtk_disable_setlocale();
  // Must come before gtk_init_check, which opens the display with whichever backends are allowed
  // by then.
  gdk_set_allowed_backends("x11");
  // Unlike gtk_init, this reports failure instead of ending the process, so the caller can carry
  // on without windows.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return {nullptr, nullptr, std::string("the display ") + (display ? display : "") + " could not be opened"};
  }
  return {std::make_shared<GtkUI>(), gtkScreens(), {}};
}

bool startGtkHost(std::string* why) {
  const char* display = std::getenv("DISPLAY");
  // No display named, or an empty name, is not an error, so `why` is left untouched.
  if (!display || !*display) return false;
  auto parts = makeGtkHost();
  if (!parts.host) {
    if (why) *why = parts.problem;
    return false;
  }
  installWindowHost(std::move(parts));
  return true;
}

// Each call makes a separate object.
std::shared_ptr<Screens> gtkScreens() { return std::make_shared<GdkScreens>(); }

}  // namespace vd::platform
