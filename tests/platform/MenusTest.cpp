#include "platform/ui/HeadlessUI.h"
#include "platform/ui/KeyEquivalent.h"

#include <gtest/gtest.h>

namespace vd::platform {
namespace {

TEST(KeyEquivalent, CommandIsControlAndOptionIsAlt) {
  struct Case {
    KeyEquivalent key;
    const char* accelerator;
  };
  for (const Case& c : {
           Case{{"t"}, "<Control>t"},
           Case{{"t", true, true}, "<Control><Alt>t"},
           Case{{"s", true, false, true}, "<Control><Shift>s"},
           Case{{"h", true, true, true}, "<Control><Alt><Shift>h"},
           Case{{"T"}, "<Control><Shift>t"},  // an upper-case letter carries Shift
           Case{{"0"}, "<Control>0"},
           Case{{"="}, "<Control>equal"},
           Case{{"-"}, "<Control>minus"},
           Case{{"."}, "<Control>period"},
           Case{{"\r"}, "<Control>Return"},
           Case{{"w", false}, "w"},
           Case{{""}, ""},     // no key equivalent
           Case{{"ab"}, ""},   // not one key
           Case{{"\x01"}, ""}, // no name for it
           Case{{"\xc3\xa9"}, ""},
       }) {
    EXPECT_EQ(acceleratorFor(c.key), c.accelerator) << "key '" << c.key.key << "'";
  }
}

// The headless host records the bar; choosing an item goes through the data's enabled state and
// the program's validation, as in the real host, down to submenus.
TEST(HeadlessMenus, ChoosingRunsOnlyEnabledItems) {
  HeadlessUI ui;
  std::vector<std::string> chosen;
  bool haveDocument = false;
  MenuBar bar{
      {"File", {{"Save", "cmdSave", {"s"}}, {}, {"Print", "print", {"p"}, false}}},
      {"Type", {{"Change Case", "", {}, true, {{"UPPERCASE", "case:upper"}}}}},
  };
  ui.setMenuBar(bar, {[&](const std::string& action) { chosen.push_back(action); },
                      [&](const std::string& action) { return action != "cmdSave" || haveDocument; }});
  ASSERT_EQ(ui.menuBar().size(), 2u);
  EXPECT_EQ(ui.menuBar()[0].items[0].key.key, "s");

  EXPECT_FALSE(ui.chooseMenuItem("cmdSave"));    // validation says no
  EXPECT_FALSE(ui.chooseMenuItem("print"));      // disabled in the data
  EXPECT_FALSE(ui.chooseMenuItem("missing"));
  EXPECT_FALSE(ui.chooseMenuItem(""));           // the separator and the submenu's holder
  haveDocument = true;
  EXPECT_TRUE(ui.chooseMenuItem("cmdSave"));
  EXPECT_TRUE(ui.chooseMenuItem("case:upper"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"cmdSave", "case:upper"}));

  auto window = ui.createWebWindow({});
  ui.showMenuBar(*window);
  EXPECT_TRUE(ui.webWindows().front()->showsMenuBar);
}

TEST(HeadlessClipboard, KeepsItemsByTypeAndCountsChanges) {
  HeadlessUI ui;
  Clipboard& clipboard = ui.clipboard();
  const auto before = clipboard.changeCount();
  clipboard.setItems({{"text/plain;charset=utf-8", "caf\xc3\xa9"}, {"image/png", std::string("\x89PNG\0\x01", 6)}});
  EXPECT_GT(clipboard.changeCount(), before);
  EXPECT_EQ(clipboard.item("image/png"), std::string("\x89PNG\0\x01", 6));
  EXPECT_EQ(clipboard.item("text/plain;charset=utf-8"), "caf\xc3\xa9");
  EXPECT_EQ(clipboard.item("text/html"), std::nullopt);

  const auto afterSet = clipboard.changeCount();
  clipboard.setItems({});
  EXPECT_GT(clipboard.changeCount(), afterSet);
  EXPECT_EQ(clipboard.item("image/png"), std::nullopt);
}

}  // namespace
}  // namespace vd::platform
