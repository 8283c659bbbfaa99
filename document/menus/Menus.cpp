/*
 * Installs the edition's menu bar with three callbacks and routes a chosen item's action string to
 * whatever carries it out. An action is tried as a recent file, a listed window, a page word and a
 * program action, in that order; what is left goes to the document window in front. The drawing
 * and image items depend on buildMenu having stored the hooks. Open windows are pushed to the
 * host, while recent files are pulled through the fill callback.
 */
#include "document/menus/Menus.h"

#include "common/PathField.h"
#include "document/base/Application.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/dialogs/Recent.h"
#include "document/menus/WindowsMenu.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace fs = std::filesystem;
using platform::EditingCommand;
using platform::MenuItem;

Menus& Menus::shared() {
  static Menus* menus = new Menus;  // lives for the whole run
  return *menus;
}

void Menus::buildMenu(Hooks hooks) {
  hooks_ = std::move(hooks);
  if (settings().KORVEL) buildKorvelMenu();
  else install(standardMenuBar());
  DocWindows::shared().setWindowsChanged([this] { listWindows(); });
  // Gives the host the windows that are already open, without waiting for the first change.
  listWindows();
}

void Menus::listWindows() {
  platform::UIHost::current()->setWindowsList(windowsMenuList(DocWindows::shared().openWindows()));
}

void Menus::buildKorvelMenu() { install(korvelMenuBar()); }

void Menus::install(platform::MenuBar bar) {
  platform::MenuHandlers handlers;
  // The handlers keep a bare `this`, which stays valid because shared() never deletes its
  // instance.
  handlers.chosen = [this](const std::string& action) { perform(action); };
  handlers.validate = [this](const std::string& action) { return validateMenuItem(action); };
  handlers.fill = [this](const std::string& title) { return menuNeedsUpdate(title); };
  platform::UIHost::current()->setMenuBar(std::move(bar), std::move(handlers));
}

void Menus::perform(const std::string& action) {
  auto& windows = DocWindows::shared();
  // For both prefixes the rest of the action is data: "openRecent:/a/b" opens /a/b.
  if (action.starts_with(kOpenRecentPrefix)) return openRecent(fs::path(action.substr(kOpenRecentPrefix.size())));
  if (action.starts_with(kShowWindowPrefix)) return windows.bringForward(action.substr(kShowWindowPrefix.size()));
  if (auto word = pageWord(action)) return windows.tell(*word);
  if (action == "openDrawing") return openDrawing();
  if (action == "imageTrace") return imageTrace();
  if (action == "newVector") return newVector();
  if (action == "clearRecent") return clearRecent();
  if (action == "cmdNew") return windows.showStart();
  if (action == "terminate:") return terminateApplication();
  if (action == "arrangeInFront:") return windows.arrangeInFront();
  if (action == "orderFrontStandardAboutPanel:") {
    platform::UIHost::current()->activateSelf();
    Dialogs::runAlert({"Velk Dravo Korvel", "Version " + settings().VERSION, {}});
    return;
  }

  // The window actions act on the document window in front; without one they do nothing.
  DocWin* w = windows.keyFront();
  if (!w) return;
  if (action == "performClose:") {
    // As the close button: a drawing with changes asks first.
    if (windows.windowShouldClose(*w)) w->window->close();
  } else if (action == "performMiniaturize:") {
    w->window->miniaturize();
  } else if (action == "performZoom:") {
    w->window->zoom();
  } else if (action == "cut:") {
    w->window->webView().runEditingCommand(EditingCommand::cut);
  } else if (action == "copy:") {
    w->window->webView().runEditingCommand(EditingCommand::copy);
  } else if (action == "paste:") {
    w->window->webView().runEditingCommand(EditingCommand::paste);
  }
}

bool Menus::validateMenuItem(const std::string& action) const {
  // Actions that isDocumentOnly does not name, and the empty one, count as enabled whatever window
  // is in front.
  if (action.empty() || !isDocumentOnly(action)) return true;
  return DocWindows::shared().keyFront() != nullptr;
}

std::vector<MenuItem> Menus::menuNeedsUpdate(const std::string& menu) const {
  if (menu != kOpenRecent) return {};
  std::vector<MenuItem> items;
  for (const auto& file : Recent::list()) {
    // A record without a path leaves the bare prefix as its action, which openRecent then drops as
    // an empty path.
    items.push_back(
        {file.value("name", ""), std::string(kOpenRecentPrefix) + pathIn(file, "path").value_or(""),
         platform::KeyEquivalent{""}});
  }
  // This test must come before the fixed items below are added, or the list would never be empty.
  if (items.empty()) items.push_back({"No Recent Files", "", platform::KeyEquivalent{""}});
  items.push_back({});
  items.push_back({"Clear Menu", "clearRecent", platform::KeyEquivalent{""}});
  return items;
}

void Menus::openDrawing() {
  // Calling an empty std::function would throw, so without a hook the choice does nothing.
  if (hooks_.pickAndOpen) hooks_.pickAndOpen(false);
}

void Menus::imageTrace() {
  if (hooks_.pickAndOpen) hooks_.pickAndOpen(true);
}

void Menus::newVector() {
  auto& windows = DocWindows::shared();
  // A document window in front gets the request as a word for its page; only without one does
  // DocWindows handle it directly.
  if (windows.keyFront()) return windows.tell("aivector");
  windows.newVector();
}

void Menus::openRecent(const fs::path& file) {
  if (file.empty()) return;
  DocWindows::shared().open(file, false, std::nullopt, nullptr);
}

void Menus::clearRecent() { Recent::clear(); }

}  // namespace vd::files
