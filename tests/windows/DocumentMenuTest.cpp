// The document program's menu bar in the GTK host, on an X server of the test's own: a document
// window shows the standard bar, a key equivalent reaches the window's page as its word, Open
// Recent fills as the bar opens, and the Window menu lists the open windows.
#include "common/Files.h"
#include "document/base/Settings.h"
#include "document/dialogs/Recent.h"
#include "document/menus/Menus.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/UIHost.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TempHome.h"
#include "tests/windows/GtkMenuBar.h"
#include "tests/windows/HostOnX.h"
#include "tests/windows/Pump.h"
#include "tests/windows/XServer.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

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
  GtkWidget* bar = test::menuBarOf(window);
  if (!bar) return titles;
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
  std::vector<std::string> labels;
  GtkWidget* item = test::menuItem(window, menu, title);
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

// Whether the item `label` of that submenu shows enabled; nothing when there is no such item.
std::optional<bool> shownEnabled(GtkWindow* window, const std::string& menu, const std::string& title,
                                 const std::string& label) {
  GtkWidget* item = test::menuItem(window, menu, title);
  GtkWidget* sub = item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
  GtkWidget* entry = sub ? test::childLabelled(sub, label) : nullptr;
  if (!entry) return std::nullopt;
  return gtk_widget_is_sensitive(entry) != FALSE;
}

// The items of the bar's menu `menu` in `window` as they read on the screen (separators as ""),
// and whether each shows its mark.
std::vector<std::pair<std::string, bool>> shownItems(GtkWindow* window, const std::string& menu) {
  std::vector<std::pair<std::string, bool>> shown;
  GtkWidget* bar = test::menuBarOf(window);
  GtkWidget* top = bar ? test::childLabelled(bar, menu) : nullptr;
  GtkWidget* sub = top ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)) : nullptr;
  if (!sub) return shown;
  GList* children = gtk_container_get_children(GTK_CONTAINER(sub));
  for (GList* c = children; c; c = c->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(c->data))) continue;
    std::string text;
    if (GtkWidget* label = test::labelIn(GTK_WIDGET(c->data))) text = gtk_label_get_text(GTK_LABEL(label));
    const bool marked = GTK_IS_CHECK_MENU_ITEM(c->data) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(c->data));
    shown.emplace_back(text, marked);
  }
  g_list_free(children);
  return shown;
}

// The GTK host on the test's X server, and a HOME of the test's own.
class DocumentMenus : public test::HostOnX {
 protected:
  void SetUp() override {
    HostOnX::SetUp();
    if (!readyOnX()) return;
    x = XServer::shared();
    home.emplace();
    std::filesystem::create_directories(home->path() / "Library/Logs");
  }

  // Opens a document window titled `title` and waits until the X server shows it.
  void openWindow(const std::string& id, const std::string& title) {
    files::DocWindows::shared().makeWindow(id, "/" + title, title, false);
    std::vector<std::string> found;
    ASSERT_TRUE(test::pumpUntil([&] { return !(found = x->windowsNamed("^" + title + "$")).empty(); }));
    xWindow = found.front();
    gtkWindow = test::toplevelTitled(title);
    ASSERT_TRUE(gtkWindow);
  }

  XServer* x = nullptr;
  // Made after the host starts: the host lives as long as the process and must not take one
  // test's HOME for its own.
  std::optional<test::TempHome> home;
  std::string xWindow;
  GtkWindow* gtkWindow = nullptr;
};

TEST_F(DocumentMenus, TheStandardBarShowsOnADocumentWindowAndItsKeysReachThePage) {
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
  ASSERT_NO_FATAL_FAILURE(openWindow("menu-doc", "Menu Doc"));
  EXPECT_EQ(barTitles(gtkWindow), (std::vector<std::string>{"Velk Dravo", "File", "Edit", "Window"}));

  // The page is ready once it answers; then Ctrl+S (Command-S) is Save and reaches it.
  const auto logFile = home->path() / "Library/Logs/Velk Dravo.log";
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
  x->pressKeys(xWindow, "ctrl+s");
  EXPECT_TRUE(test::pumpUntil([&] { return logged("[files] menu save\n"); })) << readFile(logFile).value_or("");
  // Option-Command-T is Trace Picture.
  x->pressKeys(xWindow, "ctrl+alt+t");
  EXPECT_TRUE(test::pumpUntil([&] { return !picks->empty(); }));
  EXPECT_EQ(*picks, (std::vector<bool>{true}));

  windows.keyFront()->window->close();
}

// The Korvel bar's Open Recent submenu is filled from the recent list as the bar opens (F10); its
// placeholder item shows disabled.
TEST_F(DocumentMenus, OpenRecentFillsAsTheBarOpens) {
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
  setenv("XDG_DATA_HOME", (home->path() / ".local/share").c_str(), 1);
  files::setSettings(files::Settings::make(files::Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_PORT", "4004"}}, {}));
  files::Menus::shared().buildMenu({});

  auto& windows = files::DocWindows::shared();
  ASSERT_NO_FATAL_FAILURE(openWindow("recent-doc", "Recent Doc"));
  EXPECT_EQ(submenuLabels(gtkWindow, "File", files::kOpenRecent),
            (std::vector<std::string>{"No Recent Files", "", "Clear Menu"}));
  // The placeholder can never be chosen, and looks it.
  EXPECT_EQ(shownEnabled(gtkWindow, "File", files::kOpenRecent, "No Recent Files"), false);
  EXPECT_EQ(shownEnabled(gtkWindow, "File", files::kOpenRecent, "Clear Menu"), true);

  const auto drawing = home->path() / "Poster.dravo";
  std::ofstream(drawing) << "velk-dravo";
  files::Recent::note(drawing);
  ASSERT_TRUE(test::pumpUntil([&] { return files::Recent::list().size() == 1; }));
  x->pressKeys(xWindow, "F10");
  EXPECT_TRUE(test::pumpUntil([&] {
    return submenuLabels(gtkWindow, "File", files::kOpenRecent) == std::vector<std::string>{"Poster.dravo", "", "Clear Menu"};
  })) << "Open Recent was not filled";
  // The open menu holds the keyboard until Escape closes it.
  x->pressKeys(xWindow, "Escape");
  EXPECT_TRUE(test::pumpUntil([] { return gtk_grab_get_current() == nullptr; }));
  windows.keyFront()->window->close();
}

// The Window menu lists the open windows as they read (a "_" of a file name shown as it stands),
// with the folder where two share a title, the front one marked; choosing one brings it forward.
TEST_F(DocumentMenus, TheWindowMenuListsTheOpenWindows) {
  struct Restore {
    files::Settings saved = files::settings();
    ~Restore() {
      files::DocWindows::shared().setQuitting(false);
      files::setSettings(saved);
    }
  } restore;
  files::setSettings(files::Settings::make(files::Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_PORT", "4005"}}, {}));
  files::Menus::shared().buildMenu({});

  auto& windows = files::DocWindows::shared();
  windows.makeWindow("list-a", home->path() / "Pictures/Photo_1.png", std::nullopt, true);
  windows.makeWindow("list-b", home->path() / "Downloads/Photo_1.png", std::nullopt, true);
  ASSERT_TRUE(test::pumpUntil([&] { return x->windowsNamed("^Photo_1\\.png$").size() == 2; }));
  GtkWindow* shown = test::toplevelTitled("Photo_1.png");
  ASSERT_TRUE(shown);
  using Items = std::vector<std::pair<std::string, bool>>;
  const Items fixed{{"Minimize", false}, {"Zoom", false}, {"", false}, {"Start Window", false},
                    {"Bring All to Front", false}, {"", false}};
  auto expected = [&](bool firstInFront) {
    Items items = fixed;
    items.emplace_back("Photo_1.png \u2014 Pictures", firstInFront);
    items.emplace_back("Photo_1.png \u2014 Downloads", !firstInFront);
    return items;
  };
  EXPECT_TRUE(test::pumpUntil([&] { return shownItems(shown, "Window") == expected(false); }))
      << testing::PrintToString(shownItems(shown, "Window"));

  // Chosen, the first comes forward and takes the mark.
  GtkWidget* first = nullptr;
  GtkWidget* zoom = test::menuItem(shown, "Window", "Zoom");
  ASSERT_TRUE(zoom);
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(zoom)));
  for (GList* c = children; c && !first; c = c->next) {
    GtkWidget* label = test::labelIn(GTK_WIDGET(c->data));
    if (label && gtk_label_get_text(GTK_LABEL(label)) == expected(true)[fixed.size()].first) first = GTK_WIDGET(c->data);
  }
  g_list_free(children);
  ASSERT_TRUE(first);
  gtk_menu_item_activate(GTK_MENU_ITEM(first));
  EXPECT_TRUE(test::pumpUntil([&] { return shownItems(shown, "Window") == expected(true); }))
      << testing::PrintToString(shownItems(shown, "Window"));
  ASSERT_TRUE(windows.keyFront());
  EXPECT_EQ(windows.keyFront()->id, "list-a");

  windows.setQuitting();
  for (const char* id : {"list-a", "list-b"}) {
    windows.bringForward(id);
    windows.keyFront()->window->close();
  }
}

}  // namespace
}  // namespace vd
