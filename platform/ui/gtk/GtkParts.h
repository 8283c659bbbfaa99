// The pieces of the GTK host, shared between its files (not for use outside platform/ui/gtk).
#pragma once

#include "common/Json.h"
#include "platform/Screens.h"
#include "platform/ui/UIHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// A chooser's filter for files of these types, in any case of their names (floating: the
// chooser it is added to takes it).
GtkFileFilter* extensionFilter(const std::vector<std::string>& extensions);
std::optional<std::filesystem::path> runSaveChooser(const SavePanelRequest& request);
// The GTK window behind a web window made here (null for another host's window).
GtkWindow* gtkWindowOf(WebWindow& window);

// The menu bar as one GMenu model with an action group ("menu.item-N", one action per item) and
// an accelerator group, both shared by every window that shows the bar. The windows list is a
// section of its own at the end of the menu that lists windows: radio items of one action
// ("menu.window"), each item's target a window's action, the state the front window's.
class GtkMenus {
 public:
  GtkMenus();
  ~GtkMenus();
  GtkMenus(const GtkMenus&) = delete;
  GtkMenus& operator=(const GtkMenus&) = delete;

  void set(MenuBar bar, MenuHandlers handlers);
  void show(GtkWindow* window);
  void list(std::vector<ListedWindow> windows);

 private:
  void clear();
  GMenu* build(const std::vector<MenuItem>& items, bool withKeys = true);
  void connectAccelerator(GMenuItem* entry, const MenuItem& item, size_t index);
  // The submenus the program fills as they open, asked again.
  void fill();
  // Each action's enabled state from the data and the program's validation.
  void refresh();
  // Answers whether the item was enabled (and its action ran).
  bool choose(size_t index);
  static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer data);
  static gboolean onAccelerator(GtkAccelGroup* group, GObject* acceleratable, guint key, GdkModifierType modifiers,
                                gpointer data);
  static gboolean onInput(gpointer data);
  static gboolean onBarPress(gpointer data);
  static gboolean onKey(gpointer data, GdkEventKey* event);
  static void onWindowChosen(GSimpleAction* action, GVariant* parameter, gpointer data);

  GMenu* model_;
  GSimpleActionGroup* actions_;
  GtkAccelGroup* accels_;
  std::vector<GClosure*> closures_;
  std::vector<MenuItem> items_;  // every item but separators and submenus, in the order of their action names
  size_t fixedItems_ = 0;        // items_ past this come from the filled submenus
  std::vector<std::pair<std::string, GMenu*>> filled_;  // title and holder of each filled submenu
  MenuHandlers handlers_;
  GMenu* windowsSection_;
  GSimpleAction* windowAction_;      // its target: a window's action; its state: the front one's
  std::vector<ListedWindow> windows_;
};

// The CLIPBOARD selection (see platform/ui/Clipboard.h).
class GtkClipboardItems final : public Clipboard {
 public:
  GtkClipboardItems();
  ~GtkClipboardItems() override;
  GtkClipboardItems(const GtkClipboardItems&) = delete;
  GtkClipboardItems& operator=(const GtkClipboardItems&) = delete;

  void setItems(const std::map<std::string, std::string>& items) override;
  std::optional<std::string> item(const std::string& type) override;
  uint64_t changeCount() const override { return changes_; }

 private:
  static void onGet(GtkClipboard* clipboard, GtkSelectionData* selection, guint info, gpointer data);
  static void onClear(GtkClipboard* clipboard, gpointer data);
  static void onOwnerChange(GtkClipboard* clipboard, GdkEvent* event, gpointer data);

  GtkClipboard* clipboard_;
  gulong ownerChange_ = 0;
  bool owned_ = false;
  uint64_t changes_ = 0;
};

}  // namespace vd::platform::gtkhost
