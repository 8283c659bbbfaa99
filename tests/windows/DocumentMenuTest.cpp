// The document program's menu bar in the GTK host, on an X server of the test's own: a document
// window shows the standard bar, and a key equivalent reaches the window's page as its word.
#include "common/Files.h"
#include "common/MainQueue.h"
#include "document/Menus.h"
#include "document/Recent.h"
#include "document/Settings.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/UIHost.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TempHome.h"
#include "tests/windows/Pump.h"
#include "tests/windows/XServer.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vd {
namespace {

using test::XServer;

// The editor page: it logs each menu word it is given.
const std::string kPage = R"(<!doctype html><script>
const id = new URLSearchParams(location.search).get('id');
window.DravoDoc = {menu: word => window.webkit.messageHandlers.qivfiles.postMessage({id, type: 'log', msg: 'menu ' + word})};
</script>)";

std::vector<std::string> barTitles(GtkWindow* window) {
  std::vector<std::string> titles;
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  if (!GTK_IS_BOX(box)) return titles;
  GList* rows = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* bar = rows ? GTK_WIDGET(rows->data) : nullptr;
  g_list_free(rows);
  if (!GTK_IS_MENU_BAR(bar)) return titles;
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* i = items; i; i = i->next) {
    const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
    titles.push_back(label ? label : "");
  }
  g_list_free(items);
  return titles;
}

// The labels of the submenu `title` of the bar's menu `menu` in `window`, separators as "".
std::vector<std::string> submenuLabels(GtkWindow* window, const std::string& menu, const std::string& title) {
  auto childLabelled = [](GtkWidget* shell, const std::string& label) -> GtkWidget* {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) {
      const gchar* l = GTK_IS_MENU_ITEM(c->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(c->data)) : nullptr;
      if (l && label == l) found = GTK_WIDGET(c->data);
    }
    g_list_free(children);
    return found;
  };
  std::vector<std::string> labels;
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  GList* rows = GTK_IS_BOX(box) ? gtk_container_get_children(GTK_CONTAINER(box)) : nullptr;
  GtkWidget* bar = rows ? GTK_WIDGET(rows->data) : nullptr;
  g_list_free(rows);
  GtkWidget* top = GTK_IS_MENU_BAR(bar) ? childLabelled(bar, menu) : nullptr;
  GtkWidget* topMenu = top ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)) : nullptr;
  GtkWidget* item = topMenu ? childLabelled(topMenu, title) : nullptr;
  GtkWidget* sub = item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
  if (!sub) return labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(sub));
  for (GList* c = children; c; c = c->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(c->data))) continue;
    const gchar* l = GTK_IS_MENU_ITEM(c->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(c->data)) : nullptr;
    labels.push_back(l ? l : "");
  }
  g_list_free(children);
  return labels;
}

GtkWindow* toplevelTitled(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next) {
    const gchar* t = gtk_window_get_title(GTK_WINDOW(w->data));
    if (t && title == t) found = GTK_WINDOW(w->data);
  }
  g_list_free(windows);
  return found;
}

TEST(DocumentMenus, TheStandardBarShowsOnADocumentWindowAndItsKeysReachThePage) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no window tests";
  std::string why;
  ASSERT_TRUE(XServer::startHost(&why)) << why;
  MainQueue::install(std::make_shared<GLibMainQueue>());
  test::TempHome home;
  std::filesystem::create_directories(home.path() / "Library/Logs");
  test::StandInServer companion{[](const std::string&) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(kPage.size()) +
           "\r\nConnection: close\r\n\r\n" + kPage;
  }};
  struct RestoreSettings {
    files::Settings saved = files::settings();
    ~RestoreSettings() { files::setSettings(saved); }
  } restore;
  files::setSettings(files::Settings::make("com.orsolan.velkdravo.files", "1.0",
                                           {{"QIV_FILES_TEST_PORT", "4003"},
                                            {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(companion.port())}},
                                           {}));
  auto picks = std::make_shared<std::vector<bool>>();
  files::Menus::shared().buildMenu({[picks](bool images) { picks->push_back(images); }});

  auto& windows = files::DocWindows::shared();
  windows.makeWindow("menu-doc", "/Menu Doc", "Menu Doc", false);
  XServer* x = XServer::shared();
  std::vector<std::string> found;
  ASSERT_TRUE(test::pumpUntil([&] { return !(found = x->windowsNamed("^Menu Doc$")).empty(); }));
  GtkWindow* gtkWindow = toplevelTitled("Menu Doc");
  ASSERT_TRUE(gtkWindow);
  EXPECT_EQ(barTitles(gtkWindow), (std::vector<std::string>{"Velk Dravo", "File", "Edit", "Window"}));

  // The page is ready once it answers; then Ctrl+S (Command-S) is Save and reaches it.
  const auto logFile = home.path() / "Library/Logs/Velk Dravo.log";
  auto logged = [&](const std::string& text) {
    return readFile(logFile).value_or("").find(text) != std::string::npos;
  };
  auto state = std::make_shared<std::pair<bool, bool>>(false, false);  // asking, ready
  auto& view = windows.keyFront()->window->webView();
  ASSERT_TRUE(test::pumpUntil([&] {
    if (!state->first && !state->second) {
      state->first = true;
      view.evaluate("typeof window.DravoDoc", [state](platform::ScriptAnswer a) {
        state->first = false;
        state->second = a.ok && a.value == "object";
      });
    }
    return state->second;
  }));
  x->pressKeys(found.front(), "ctrl+s");
  EXPECT_TRUE(test::pumpUntil([&] { return logged("[files] menu save\n"); })) << readFile(logFile).value_or("");
  // Option-Command-T is Trace Picture.
  x->pressKeys(found.front(), "ctrl+alt+t");
  EXPECT_TRUE(test::pumpUntil([&] { return !picks->empty(); }));
  EXPECT_EQ(*picks, (std::vector<bool>{true}));

  windows.keyFront()->window->close();
}

// The Korvel bar's Open Recent submenu is filled from the recent list as the bar opens (F10).
TEST(DocumentMenus, OpenRecentFillsAsTheBarOpens) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no window tests";
  std::string why;
  ASSERT_TRUE(XServer::startHost(&why)) << why;
  MainQueue::install(std::make_shared<GLibMainQueue>());
  test::TempHome home;
  std::filesystem::create_directories(home.path() / "Library/Logs");
  struct Restore {
    files::Settings saved = files::settings();
    const char* data = std::getenv("XDG_DATA_HOME");
    std::optional<std::string> dataHome = data ? std::optional<std::string>(data) : std::nullopt;
    ~Restore() {
      files::setSettings(saved);
      if (dataHome) setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
      else unsetenv("XDG_DATA_HOME");
    }
  } restore;
  setenv("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
  files::setSettings(files::Settings::make(files::Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_PORT", "4004"}}, {}));
  files::Menus::shared().buildMenu({});

  auto& windows = files::DocWindows::shared();
  windows.makeWindow("recent-doc", "/Recent Doc", "Recent Doc", false);
  XServer* x = XServer::shared();
  std::vector<std::string> found;
  ASSERT_TRUE(test::pumpUntil([&] { return !(found = x->windowsNamed("^Recent Doc$")).empty(); }));
  GtkWindow* gtkWindow = toplevelTitled("Recent Doc");
  ASSERT_TRUE(gtkWindow);
  EXPECT_EQ(submenuLabels(gtkWindow, "File", files::kOpenRecent),
            (std::vector<std::string>{"No Recent Files", "", "Clear Menu"}));

  const auto drawing = home.path() / "Poster.dravo";
  std::ofstream(drawing) << "velk-dravo";
  files::Recent::note(drawing);
  ASSERT_TRUE(test::pumpUntil([&] { return files::Recent::list().size() == 1; }));
  x->pressKeys(found.front(), "F10");
  EXPECT_TRUE(test::pumpUntil([&] {
    return submenuLabels(gtkWindow, "File", files::kOpenRecent) == std::vector<std::string>{"Poster.dravo", "", "Clear Menu"};
  })) << "Open Recent was not filled";
  // The open menu holds the keyboard until Escape closes it.
  x->pressKeys(found.front(), "Escape");
  EXPECT_TRUE(test::pumpUntil([] { return gtk_grab_get_current() == nullptr; }));
  windows.keyFront()->window->close();
}

}  // namespace
}  // namespace vd
