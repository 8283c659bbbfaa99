// The document program's menu bars of both editions on the headless host: key equivalents,
// which items are enabled, the words the page commands send, the program's own actions, the
// recent files and the Window menu's list of open windows.
#include "document/base/Settings.h"
#include "document/menus/Menus.h"
#include "document/menus/WindowsMenu.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/TempHome.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessWebWindow;
using platform::ListedWindow;
using platform::MenuBar;
using platform::MenuItem;

constexpr const char* kStandardID = "com.orsolan.velkdravo.files";

const MenuItem* findIn(const std::vector<MenuItem>& items, const std::string& title) {
  for (const auto& item : items) {
    if (item.title == title) return &item;
    if (const auto* found = findIn(item.submenu, title)) return found;
  }
  return nullptr;
}

// The item `title` of the menu `menu` (its submenus included).
const MenuItem* findItem(const MenuBar& bar, const std::string& menu, const std::string& title) {
  for (const auto& m : bar)
    if (m.title == menu) return findIn(m.items, title);
  return nullptr;
}

void collect(const std::vector<MenuItem>& items, std::vector<const MenuItem*>& out) {
  for (const auto& item : items) {
    if (!item.isSeparator()) out.push_back(&item);
    collect(item.submenu, out);
  }
}

std::vector<const MenuItem*> allItems(const MenuBar& bar) {
  std::vector<const MenuItem*> out;
  for (const auto& menu : bar) collect(menu.items, out);
  return out;
}

class MenuFixture : public test::DocumentFixture {
 protected:
  explicit MenuFixture(const char* bundleID) : DocumentFixture(bundleID, "4002") {}
  void SetUp() override {
    DocumentFixture::SetUp();
    fs::create_directories(home_.path() / "Library/Logs");
    // The recent list follows XDG_DATA_HOME when set: keep it in this test's home.
    if (const char* data = std::getenv("XDG_DATA_HOME")) savedDataHome_ = data;
    setenv("XDG_DATA_HOME", (home_.path() / ".local/share").c_str(), 1);
    // A start window another test left behind belongs to a host gone by now.
    DocWindows::shared().closeStart();
    Menus::shared().buildMenu({[this](bool images) { picks_.push_back(images); }});
    bar_ = ui_->menuBar();
  }
  void TearDown() override {
    // Closing the last document window of the Korvel edition shows the start window: close
    // that one too.
    for (int round = 0; round < 2; ++round)
      for (auto& w : ui_->webWindows())
        if (!w->closed) w->close();
    if (savedDataHome_) setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    DocumentFixture::TearDown();
  }

  std::shared_ptr<HeadlessWebWindow> window(const std::string& id) {
    DocWindows::shared().makeWindow(id, "/" + id, std::nullopt, false);
    return ui_->webWindows().back();
  }
  // Chooses the item `title` of `menu` as the user would; answers whether it ran.
  bool choose(const std::string& menu, const std::string& title) {
    const MenuBar bar = ui_->menuBar();
    const MenuItem* item = findItem(bar, menu, title);
    EXPECT_TRUE(item) << menu << " > " << title;
    return item && ui_->chooseMenuItem(item->action);
  }
  static std::string menuCall(const std::string& word) { return "window.DravoDoc && DravoDoc.menu('" + word + "')"; }

  test::TempHome home_;
  std::optional<std::string> savedDataHome_;
  MenuBar bar_;
  std::vector<bool> picks_;
};

class StandardMenus : public MenuFixture {
 protected:
  StandardMenus() : MenuFixture(kStandardID) {}
};

class KorvelMenus : public MenuFixture {
 protected:
  KorvelMenus() : MenuFixture(Settings::kKorvelBundleID) {}

  // Notes `files` in the desktop's recent list as this program does, the first newest, beside
  // an entry of another program.
  void noteRecent(const std::vector<fs::path>& files) {
    GBookmarkFile* list = g_bookmark_file_new();
    gint64 stamp = 1700000000;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      gchar* uri = g_filename_to_uri(it->c_str(), nullptr, nullptr);
      g_bookmark_file_add_application(list, uri, Settings::kKorvelBundleID, "velk.dravo.korvel %u");
      GDateTime* when = g_date_time_new_from_unix_utc(stamp++);
      g_bookmark_file_set_modified_date_time(list, uri, when);
      g_date_time_unref(when);
      g_free(uri);
    }
    g_bookmark_file_add_application(list, "file:///etc/hostname", "other.editor", "other %u");
    fs::create_directories(listFile().parent_path());
    ASSERT_TRUE(g_bookmark_file_to_file(list, listFile().c_str(), nullptr));
    g_bookmark_file_free(list);
  }
  fs::path listFile() const { return home_.path() / ".local/share/recently-used.xbel"; }
  fs::path writeFile(const std::string& name, const std::string& text) {
    fs::path path = home_.path() / name;
    std::ofstream(path) << text;
    return path;
  }
  std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
  }
};

// Both bars: no key and modifier pair twice (as the desktop sees it, Command as Ctrl), and the
// keys that set the editions apart.
TEST(MenuBars, NoKeyEquivalentSitsOnTwoItems) {
  for (const auto& [name, bar] : {std::pair{"standard", standardMenuBar()}, std::pair{"korvel", korvelMenuBar()}}) {
    std::set<std::string> seen;
    for (const auto* item : allItems(bar)) {
      if (item->key.key.empty()) continue;
      const std::string accelerator = platform::acceleratorFor(item->key);
      EXPECT_FALSE(accelerator.empty()) << name << ": " << item->title;
      EXPECT_TRUE(seen.insert(accelerator).second) << name << ": " << accelerator << " twice, on " << item->title;
      EXPECT_NE(item->title.rfind("Hide Velk", 0), 0u) << name << ": Linux has no Hide";
      EXPECT_NE(item->title, "Hide Others") << name;
    }
  }

  struct Case {
    bool korvel;
    const char* menu;
    const char* title;
    const char* accelerator;
  };
  for (const auto& c : {
           Case{false, "File", "Trace Picture\u2026", "<Control><Alt>t"},
           Case{false, "File", "Place on Slide", "<Control>Return"},
           Case{false, "Velk Dravo", "Quit Velk Dravo", "<Control>q"},
           Case{true, "File", "Image Trace\u2026", ""},
           Case{true, "Type", "Character", "<Control>t"},
           Case{true, "Type", "Paragraph", "<Control><Alt>t"},
           Case{true, "Type", "Create Outlines", "<Control><Shift>o"},
           Case{true, "File", "Open\u2026", "<Control>o"},
           Case{true, "Type", "UPPERCASE", ""},
           Case{true, "View", "Zoom In", "<Control>equal"},
           Case{true, "View", "Zoom Out", "<Control>minus"},
           Case{true, "Object", "Show All", "<Control><Alt>3"},
       }) {
    MenuBar bar = c.korvel ? korvelMenuBar() : standardMenuBar();
    const MenuItem* item = findItem(bar, c.menu, c.title);
    ASSERT_TRUE(item) << c.menu << " > " << c.title;
    EXPECT_EQ(platform::acceleratorFor(item->key), c.accelerator) << c.title;
  }

  // The Korvel bar's menus, in order; "Change Case" sits in Type.
  std::vector<std::string> menus;
  for (const auto& menu : korvelMenuBar()) menus.push_back(menu.title);
  EXPECT_EQ(menus, (std::vector<std::string>{"Velk Dravo Korvel", "File", "Edit", "Object", "Type", "View", "Window"}));
  const MenuBar korvel = korvelMenuBar();
  const MenuItem* changeCase = findItem(korvel, "Type", "Change Case");
  ASSERT_TRUE(changeCase);
  EXPECT_EQ(changeCase->submenu.size(), 4u);
}

// Titles shared by two or more windows name the folder, or its whole path where the folders'
// names are shared too; a drawing without a file has no folder to add.
TEST(WindowsMenuList, SharedTitlesNameTheirFolders) {
  const std::vector<OpenWindow> open{
      {"a", "Photo.png", "/home/u/Pictures/Photo.png", false},
      {"b", "Photo.png", "/home/u/Downloads/Photo.png", true},
      {"c", "Logo.svg", "/home/u/a/Art/Logo.svg", false},
      {"d", "Logo.svg", "/home/u/b/Art/Logo.svg", false},
      {"e", "Logo.svg", "/Logo.svg", false},
      {"f", "Plan.pdf", "/home/u/Plans/Plan.pdf", false},
      {"g", "AI Vector", "/AI Vector", false},
      {"h", "AI Vector", "/AI Vector", false},
      {"", "Velk Dravo Korvel", "", false},
  };
  EXPECT_EQ(windowsMenuList(open), (std::vector<ListedWindow>{
                                       {"Photo.png \u2014 Pictures", "showWindow:a", false},
                                       {"Photo.png \u2014 Downloads", "showWindow:b", true},
                                       {"Logo.svg \u2014 /home/u/a/Art", "showWindow:c", false},
                                       {"Logo.svg \u2014 /home/u/b/Art", "showWindow:d", false},
                                       {"Logo.svg", "showWindow:e", false},
                                       {"Plan.pdf", "showWindow:f", false},
                                       {"AI Vector", "showWindow:g", false},
                                       {"AI Vector", "showWindow:h", false},
                                       {"Velk Dravo Korvel", "showWindow:", false},
                                   }));
  for (const MenuBar& bar : {standardMenuBar(), korvelMenuBar()}) {
    EXPECT_EQ(bar.back().title, "Window");
    EXPECT_TRUE(bar.back().listsWindows);
  }
}

TEST_F(StandardMenus, PageCommandsReachTheFrontPageOnlyWithADocumentInFront) {
  EXPECT_EQ(ui_->menuBar().front().title, "Velk Dravo");
  struct Case {
    const char* menu;
    const char* title;
    const char* word;
  };
  const std::vector<Case> cases{
      {"File", "Insert File\u2026", "placefile"}, {"File", "Save", "save"},    {"File", "Save As\u2026", "saveas"},
      {"File", "Place on Slide", "toslide"},      {"Edit", "Undo", "undo"},    {"Edit", "Redo", "redo"},
      {"Edit", "Select All", "selectall"},
  };
  // Without a document window every one of them is disabled.
  for (const auto& c : cases) EXPECT_FALSE(choose(c.menu, c.title)) << c.title;

  auto w = window("std-a");
  EXPECT_TRUE(w->showsMenuBar);
  for (const auto& c : cases) {
    EXPECT_TRUE(choose(c.menu, c.title)) << c.title;
    ASSERT_FALSE(w->view.scripts.empty());
    EXPECT_EQ(w->view.scripts.back(), menuCall(c.word)) << c.title;
  }
  // With a page in front AI Vector asks the page.
  EXPECT_TRUE(choose("File", "AI Vector\u2026"));
  EXPECT_EQ(w->view.scripts.back(), menuCall("aivector"));
  EXPECT_EQ(w->view.scripts.size(), cases.size() + 1);
}

TEST_F(StandardMenus, OpenTraceAndQuit) {
  EXPECT_TRUE(choose("File", "Open\u2026"));
  EXPECT_TRUE(choose("File", "Trace Picture\u2026"));
  EXPECT_EQ(picks_, (std::vector<bool>{false, true}));
  EXPECT_TRUE(choose("Velk Dravo", "Quit Velk Dravo"));
  main_->runPending();
  EXPECT_TRUE(main_->quitRequested());
}

TEST_F(KorvelMenus, EnablingFollowsTheDocumentInFront) {
  struct Case {
    const char* menu;
    const char* title;
    bool withoutDocument;
  };
  const std::vector<Case> cases{
      {"File", "Save", false},           {"File", "Document Setup\u2026", false},
      {"Edit", "Paste in Place", false}, {"Edit", "Deselect", false},
      {"View", "Zoom In", false},        {"View", "Actual Size", false},
      {"File", "New\u2026", true},       {"File", "Open\u2026", true},
      {"File", "Image Trace\u2026", true}, {"Object", "Hide Selection", true},
      {"Object", "Lock Selection", true}, {"Type", "Character", true},
      {"Type", "Sentence case", true},   {"Window", "Start Window", true},
  };
  auto enabled = [&](const Case& c) {
    const MenuItem* item = findItem(bar_, c.menu, c.title);
    return item && Menus::shared().validateMenuItem(item->action);
  };
  for (const auto& c : cases) EXPECT_EQ(enabled(c), c.withoutDocument) << c.title;
  // The Object and Type commands run and do nothing without a page.
  EXPECT_TRUE(choose("Type", "Character"));
  EXPECT_TRUE(choose("Object", "Lock Selection"));

  auto w = window("korvel-a");
  for (const auto& c : cases) EXPECT_TRUE(enabled(c)) << c.title;
  // The start window, which shows the bar too, holds no document.
  DocWindows::shared().showStart();
  auto start = ui_->webWindows().back();
  EXPECT_TRUE(start->showsMenuBar);
  start->activate();
  for (const auto& c : cases) EXPECT_EQ(enabled(c), c.withoutDocument) << c.title;
  w->activate();
  for (const auto& c : cases) EXPECT_TRUE(enabled(c)) << c.title;
  // A hidden window is not in front.
  w->orderOut();
  for (const auto& c : cases) EXPECT_EQ(enabled(c), c.withoutDocument) << c.title;
  EXPECT_TRUE(w->view.scripts.empty());
}

TEST_F(KorvelMenus, EveryCommandWordReachesTheKeyFrontPageOnly) {
  struct Case {
    const char* menu;
    const char* title;
    const char* word;
  };
  const std::vector<Case> cases{
      {"File", "Insert File\u2026", "placefile"},  {"File", "Save", "save"},
      {"File", "Save As\u2026", "saveas"},          {"File", "Place on Slide", "toslide"},
      {"File", "Document Setup\u2026", "setup"},    {"Edit", "Undo", "undo"},
      {"Edit", "Redo", "redo"},                     {"Edit", "Paste in Place", "pasteinplace"},
      {"Edit", "Select All", "selectall"},          {"Edit", "Deselect", "deselect"},
      {"Object", "Hide Selection", "hide"},         {"Object", "Show All", "showall"},
      {"Object", "Lock Selection", "lock"},         {"Object", "Unlock All", "unlockall"},
      {"Type", "Character", "character"},           {"Type", "Paragraph", "paragraph"},
      {"Type", "UPPERCASE", "case:upper"},          {"Type", "lowercase", "case:lower"},
      {"Type", "Title Case", "case:title"},         {"Type", "Sentence case", "case:sentence"},
      {"Type", "Create Outlines", "outlines"},      {"View", "Zoom In", "zoomin"},
      {"View", "Zoom Out", "zoomout"},              {"View", "Fit Artboard in Window", "fit"},
      {"View", "Actual Size", "actual"},            {"File", "AI Vector\u2026", "aivector"},
  };
  auto back = window("korvel-back");
  auto front = window("korvel-front");
  for (const auto& c : cases) {
    EXPECT_TRUE(choose(c.menu, c.title)) << c.title;
    ASSERT_FALSE(front->view.scripts.empty());
    EXPECT_EQ(front->view.scripts.back(), menuCall(c.word)) << c.title;
  }
  EXPECT_EQ(front->view.scripts.size(), cases.size());
  EXPECT_TRUE(back->view.scripts.empty());
  // Clicked into, the other window takes the commands.
  back->activate();
  EXPECT_TRUE(choose("Type", "Paragraph"));
  EXPECT_EQ(back->view.scripts, (std::vector<std::string>{menuCall("paragraph")}));
}

TEST_F(KorvelMenus, WindowActionsActOnTheWindowInFront) {
  // Nothing in front: they do nothing.
  for (const char* title : {"Close", "Minimize", "Zoom"})
    choose(title == std::string("Close") ? "File" : "Window", title);
  choose("Edit", "Copy");

  auto back = window("win-back");
  auto w = window("win-front");
  EXPECT_TRUE(choose("Edit", "Cut"));
  EXPECT_TRUE(choose("Edit", "Copy"));
  EXPECT_TRUE(choose("Edit", "Paste"));
  using platform::EditingCommand;
  EXPECT_EQ(w->view.editingCommands,
            (std::vector<EditingCommand>{EditingCommand::cut, EditingCommand::copy, EditingCommand::paste}));
  EXPECT_TRUE(choose("Window", "Minimize"));
  EXPECT_TRUE(choose("Window", "Zoom"));
  EXPECT_EQ(w->miniaturized, 1);
  EXPECT_EQ(w->zooms, 1);
  EXPECT_EQ(back->miniaturized + back->zooms, 0);

  // Bring All to Front shows every window and leaves the front one in front.
  const int backPresents = back->presents;
  EXPECT_TRUE(choose("Window", "Bring All to Front"));
  EXPECT_EQ(back->presents, backPresents + 1);
  EXPECT_EQ(DocWindows::shared().keyFront()->window.get(), w.get());

  // Close asks first when the drawing has changes, as the close button does.
  w->view.fireScriptMessage("qivfiles", {{"id", "win-front"}, {"type", "dirty"}, {"on", true}});
  EXPECT_TRUE(choose("File", "Close"));
  EXPECT_FALSE(w->closed);
  w->view.fireScriptMessage("qivfiles", {{"id", "win-front"}, {"type", "dirty"}, {"on", false}});
  EXPECT_TRUE(choose("File", "Close"));
  EXPECT_TRUE(w->closed);
  EXPECT_FALSE(back->closed);
}

// The Window menu follows the windows as they open, close, are retitled and come to the front;
// choosing one brings it forward, the start window too.
TEST_F(KorvelMenus, TheWindowMenuListsTheOpenWindows) {
  auto& windows = DocWindows::shared();
  EXPECT_TRUE(ui_->windowsList().empty());
  windows.makeWindow("doc-a", home_.path() / "Pictures/Photo.png", std::nullopt, true);
  windows.makeWindow("doc-b", home_.path() / "Downloads/Photo.png", std::nullopt, true);
  windows.makeWindow("doc-c", "/Untitled-1", std::nullopt, false);
  auto shown = ui_->webWindows();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(ui_->windowsList(), (std::vector<ListedWindow>{{"Photo.png \u2014 Pictures", "showWindow:doc-a", false},
                                                           {"Photo.png \u2014 Downloads", "showWindow:doc-b", false},
                                                           {"Untitled-1", "showWindow:doc-c", true}}));
  auto front = [&] {
    std::vector<std::string> marked;
    for (const auto& w : ui_->windowsList())
      if (w.front) marked.push_back(w.title);
    return marked;
  };

  // The user clicks into a window; then chooses another in the menu, which comes forward.
  shown[0]->activate();
  EXPECT_EQ(front(), std::vector<std::string>{"Photo.png \u2014 Pictures"});
  const int presents = shown[1]->presents;
  EXPECT_TRUE(ui_->chooseMenuItem("showWindow:doc-b"));
  EXPECT_EQ(shown[1]->presents, presents + 1);
  EXPECT_EQ(windows.keyFront()->id, "doc-b");
  EXPECT_EQ(front(), std::vector<std::string>{"Photo.png \u2014 Downloads"});

  // Saved as a third Photo.png, the drawing takes its new title and folder; a closed window goes.
  shown[2]->view.fireScriptMessage(
      "qivfiles", {{"id", "doc-c"}, {"type", "saved"}, {"path", (home_.path() / "Plans/Photo.png").string()}});
  shown[0]->close();
  EXPECT_EQ(ui_->windowsList(), (std::vector<ListedWindow>{{"Photo.png \u2014 Downloads", "showWindow:doc-b", true},
                                                           {"Photo.png \u2014 Plans", "showWindow:doc-c", false}}));

  // The start window is listed last, and marked once it is the active one.
  windows.showStart();
  auto start = ui_->webWindows().back();
  start->activate();
  EXPECT_EQ(ui_->windowsList().back(), (ListedWindow{"Velk Dravo Korvel", "showWindow:", true}));
  EXPECT_EQ(front(), std::vector<std::string>{"Velk Dravo Korvel"});
  EXPECT_TRUE(ui_->chooseMenuItem("showWindow:doc-c"));
  EXPECT_EQ(front(), std::vector<std::string>{"Photo.png \u2014 Plans"});
  const int startPresents = start->presents;
  EXPECT_TRUE(ui_->chooseMenuItem("showWindow:"));
  EXPECT_EQ(start->presents, startPresents + 1);
  start->close();
  EXPECT_EQ(ui_->windowsList().size(), 2u);
}

TEST_F(StandardMenus, TheWindowMenuListsTheOpenWindows) {
  auto w = window("std-list");
  EXPECT_EQ(ui_->windowsList(), (std::vector<ListedWindow>{{"std-list", "showWindow:std-list", true}}));
  w->close();
  EXPECT_TRUE(ui_->windowsList().empty());
}

TEST_F(KorvelMenus, ProgramActions) {
  EXPECT_TRUE(choose("File", "Open\u2026"));
  EXPECT_TRUE(choose("File", "Image Trace\u2026"));
  EXPECT_EQ(picks_, (std::vector<bool>{false, true}));

  EXPECT_TRUE(choose("Velk Dravo Korvel", "About Velk Dravo Korvel"));
  ASSERT_EQ(ui_->alerts().size(), 1u);
  EXPECT_EQ(ui_->alerts().back().message, "Velk Dravo Korvel");
  EXPECT_EQ(ui_->alerts().back().informative, "Version 1.0");

  // New… and Start Window show the start window, once.
  EXPECT_TRUE(choose("File", "New\u2026"));
  EXPECT_TRUE(choose("Window", "Start Window"));
  EXPECT_EQ(ui_->webWindows().size(), 1u);

  // AI Vector without a page in front opens its own window.
  EXPECT_TRUE(choose("File", "AI Vector\u2026"));
  auto opened = [&] {
    for (const auto& w : ui_->webWindows())
      if (w->title == "AI Vector" && !w->closed) return true;
    return false;
  };
  EXPECT_TRUE(main_->pumpUntil(opened));
}

TEST_F(KorvelMenus, OpenRecentListsTheRecentFilesAndClearEmptiesIt) {
  auto empty = ui_->openSubmenu(kOpenRecent);
  EXPECT_EQ(titles(empty), (std::vector<std::string>{"No Recent Files", "", "Clear Menu"}));
  EXPECT_TRUE(empty.at(0).action.empty()) << "no action: it cannot be chosen";

  fs::path logo = writeFile("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
  fs::path plan = writeFile("plan.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"/>");
  fs::path odd = writeFile("odd\xFF.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"5\"/>");
  noteRecent({plan, odd, logo});
  auto items = ui_->openSubmenu(kOpenRecent);
  // Titles are text: a name's bytes that are not UTF-8 show as U+FFFD.
  EXPECT_EQ(titles(items), (std::vector<std::string>{"plan.svg", "odd\uFFFD.svg", "logo.svg", "", "Clear Menu"}));

  // A recent item opens its file in a window, whatever bytes its name holds.
  for (size_t i : {1, 2}) {
    ASSERT_TRUE(ui_->chooseMenuItem(items.at(i).action));
    auto shown = [&] {
      for (const auto& w : ui_->webWindows())
        if (w->title == items.at(i).title) return true;
      return false;
    };
    EXPECT_TRUE(main_->pumpUntil(shown)) << items.at(i).title;
  }

  ASSERT_TRUE(ui_->chooseMenuItem(items.back().action));
  EXPECT_EQ(titles(ui_->openSubmenu(kOpenRecent)), (std::vector<std::string>{"No Recent Files", "", "Clear Menu"}));
  // Another program's entry stays on the shared list.
  GBookmarkFile* list = g_bookmark_file_new();
  ASSERT_TRUE(g_bookmark_file_load_from_file(list, listFile().c_str(), nullptr));
  EXPECT_TRUE(g_bookmark_file_has_item(list, "file:///etc/hostname"));
  EXPECT_EQ(g_bookmark_file_get_size(list), 1);
  g_bookmark_file_free(list);
}

}  // namespace
}  // namespace vd::files
