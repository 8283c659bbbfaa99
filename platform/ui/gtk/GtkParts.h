// The pieces of the GTK host, shared between its files (not for use outside platform/ui/gtk).
#pragma once

#include "common/Json.h"
#include "platform/Screens.h"
#include "platform/ui/UIHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace vd::platform::gtkhost {

// The JavaScript value read field by field (see platform/ui/WebView.h).
Json jsonFromJS(JSCValue* value);

// The primary monitor's rectangle in X coordinates (the origin of the bottom-left frames).
Rect primaryArea();
GdkMonitor* primaryMonitor(GdkDisplay* display);

class GdkScreens final : public Screens {
 public:
  std::vector<Screen> list() const override;
  std::optional<Screen> main() const override;
  std::optional<Point> pointer() const override;
};

std::shared_ptr<WebWindow> makeWebWindow(WebKitWebContext* context, const WebWindowOptions& options);
std::shared_ptr<StatusWindow> makeStatusWindow(const StatusWindowSpec& spec);
Size measureNoticeText(const std::string& text, double fontSize, double maxWidth);
std::shared_ptr<NoticePanel> makeNotice(const NoticeSpec& spec, std::function<void()> clicked);
AlertAnswer runAlertDialog(const AlertRequest& request);
void beginSheetDialog(GtkWindow* parent, const AlertRequest& request, std::function<void(AlertAnswer)> answered);
std::optional<std::filesystem::path> runOpenChooser(const OpenPanelRequest& request);
std::optional<std::filesystem::path> runSaveChooser(const SavePanelRequest& request);
// The GTK window behind a web window made here (null for another host's window).
GtkWindow* gtkWindowOf(WebWindow& window);

}  // namespace vd::platform::gtkhost
