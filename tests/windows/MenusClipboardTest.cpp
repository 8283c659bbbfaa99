// The GTK host's menu bar and clipboard on an X server of the test's own.
#include "platform/ui/UIHost.h"
#include "tests/windows/GtkMenuBar.h"
#include "tests/windows/HostOnX.h"
#include "tests/windows/Pump.h"
#include "tests/windows/XServer.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace vd {
namespace {

using test::menuItem;
using test::toplevelTitled;
using test::XServer;

class HostMenus : public test::HostOnX {
 protected:
  void SetUp() override {
    HostOnX::SetUp();
    if (!readyOnX()) return;
    host = platform::UIHost::current();
    ASSERT_TRUE(host->hasDisplay());
  }

  std::shared_ptr<platform::UIHost> host;
};

TEST_F(HostMenus, KeyEquivalentsAndItemsReachTheProgramWhenEnabled) {
  auto window = host->createWebWindow({platform::WebWindowOptions::Kind::titled, "Host Menus", {320, 240}, {}});
  std::vector<std::string> chosen;
  bool haveDocument = false;
  host->setMenuBar({{"File", {{"Save", "cmdSave", {"s"}}, {}, {"Close", "performClose:", {"w"}}}},
                    {"Type", {{"Character", "cmdCharacter", {"t"}}, {"Paragraph", "cmdParagraph", {"t", true, true}}}}},
                   {[&](const std::string& action) { chosen.push_back(action); },
                    [&](const std::string& action) { return action != "cmdSave" || haveDocument; }});
  host->showMenuBar(*window);
  window->present();
  XServer* x = XServer::shared();
  std::vector<std::string> found;
  ASSERT_TRUE(test::pumpUntil([&] { return !(found = x->windowsNamed("^Host Menus$")).empty(); }));
  const std::string id = found.front();

  // Option-Command-T is Ctrl+Alt+T. Ctrl+S does nothing while validation refuses Save, and the
  // next key is still taken.
  x->pressKeys(id, "ctrl+alt+t");
  ASSERT_TRUE(test::pumpUntil([&] { return chosen.size() == 1; }));
  x->pressKeys(id, "ctrl+s");
  x->pressKeys(id, "ctrl+t");
  ASSERT_TRUE(test::pumpUntil([&] { return chosen.size() == 2; }));
  haveDocument = true;
  x->pressKeys(id, "ctrl+s");
  ASSERT_TRUE(test::pumpUntil([&] { return chosen.size() == 3; }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"cmdParagraph", "cmdCharacter", "cmdSave"}));

  // A click on an item in the bar: the item activates its action.
  GtkWindow* gtkWindow = toplevelTitled("Host Menus");
  ASSERT_TRUE(gtkWindow);
  GtkWidget* close = menuItem(gtkWindow, "File", "Close");
  ASSERT_TRUE(close);
  gtk_menu_item_activate(GTK_MENU_ITEM(close));
  ASSERT_TRUE(test::pumpUntil([&] { return chosen.size() == 4; }));
  EXPECT_EQ(chosen.back(), "performClose:");

  // A key press asks validation again: Save shows disabled once the program refuses it.
  GtkWidget* save = menuItem(gtkWindow, "File", "Save");
  ASSERT_TRUE(save);
  EXPECT_TRUE(gtk_widget_get_sensitive(save));
  haveDocument = false;
  x->pressKeys(id, "ctrl+t");
  ASSERT_TRUE(test::pumpUntil([&] { return chosen.size() == 5; }));
  EXPECT_FALSE(gtk_widget_get_sensitive(save));
  window->close();
}

TEST_F(HostMenus, ClipboardItemsByTypeAndAnotherOwner) {
  platform::Clipboard& clipboard = host->clipboard();
  const std::string drawing("<svg/>\0\xff", 8);
  auto count = clipboard.changeCount();
  clipboard.setItems({{"text/plain;charset=utf-8", "caf\xc3\xa9"}, {"application/x-vd-drawing", drawing}});
  EXPECT_GT(clipboard.changeCount(), count);
  EXPECT_EQ(clipboard.item("text/plain;charset=utf-8"), "caf\xc3\xa9");
  EXPECT_EQ(clipboard.item("application/x-vd-drawing"), drawing);
  EXPECT_EQ(clipboard.item("image/png"), std::nullopt);

  // Another X client copies: the count moves, and its items are what the clipboard holds.
  GdkDisplay* other = gdk_display_open(XServer::shared()->display().c_str());
  ASSERT_TRUE(other);
  count = clipboard.changeCount();
  gtk_clipboard_set_text(gtk_clipboard_get_for_display(other, GDK_SELECTION_CLIPBOARD), "theirs", -1);
  EXPECT_TRUE(test::pumpUntil([&] { return clipboard.changeCount() > count; }));
  EXPECT_EQ(clipboard.item("text/plain;charset=utf-8"), "theirs");
  EXPECT_EQ(clipboard.item("application/x-vd-drawing"), std::nullopt);
  gdk_display_close(other);
}

}  // namespace
}  // namespace vd
