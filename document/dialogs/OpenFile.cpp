/*
 * Starts an open and answers at once with a ticket, under which finish() later files the outcome.
 * The file comes from a test setting or from a panel run through present(), and chosen() then
 * loads it on a background queue or hands it to the window opener.
 */
#include "common/MainQueue.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

void Dialogs::setWindowOpener(WindowOpener opener) {
  std::lock_guard guard(lock_);
  windowOpener_ = std::move(opener);
}

void Dialogs::chosen(const std::string& ticket, const std::filesystem::path& file, bool window) {
  if (!window) {
    globalQueue(QoS::userInitiated).async([this, ticket, file] { finish(ticket, load(file)); });
    return;
  }
  std::string name = file.filename().string();
  WindowDone done = [this, ticket, name](std::optional<std::string> id, std::optional<std::string> message) {
    if (id) finish(ticket, {{"ok", true}, {"done", true}, {"window", true}, {"id", *id}, {"name", name}});
    else finish(ticket, {{"ok", false}, {"done", true}, {"msg", message.value_or("Could not open " + name + ".")}});
  };
  // The opener is copied under the lock and called after its release, because done() ends in
  // finish(), which takes lock_ itself.
  WindowOpener opener;
  {
    std::lock_guard guard(lock_);
    opener = windowOpener_;
  }
  // Without document windows in this run the open fails like any file that does not open.
  if (!opener) done(std::nullopt, std::nullopt);
  else opener(file, std::move(done));
}

std::string Dialogs::openFile(const std::vector<std::string>& kinds, const std::string& prompt, bool window) {
  std::string t = ticket();
  // A test path replaces the panel; one that does not exist is answered as a cancelled panel.
  if (auto testPick = settings().testPickPath()) {
    std::filesystem::path file = *testPick;
    MainQueue::async([this, t, file, window] {
      std::error_code ec;
      if (std::filesystem::exists(file, ec)) chosen(t, file, window);
      else finish(t, cancelled());
    });
    return t;
  }
  // Focus goes back to the earlier program only when no document window was asked for.
  present(!window, [this, t, kinds, prompt, window] {
    if (!platform::UIHost::current()->canShowPanels()) return finish(t, noPanel());
    if (auto file = pick(kinds, prompt)) chosen(t, *file, window);
    else finish(t, cancelled());
  });
  return t;
}

}  // namespace vd::files
