/*
 * Saves a document's bytes and reports under a ticket, as opening does. saveFile() takes one of
 * three ways to a target: a path already granted, a test folder, or the save panel. All three end
 * in write(), which grants the path on success, so that the next save to it needs no panel.
 */
#include "common/EndWait.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/PathField.h"
#include "common/Text.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace fs = std::filesystem;

// The last extension is compared without its dot and in lower case, so `ext` must be lower case
// and have no dot. With "svg", "plan.SVG" stays as it is and "plan.v2" becomes "plan.v2.svg".
fs::path Dialogs::withExtension(const fs::path& chosen, const std::string& ext) {
  std::string own = chosen.extension().string();
  if (!own.empty()) own.erase(0, 1);
  if (lowerASCII(own) == ext) return chosen;
  fs::path out = chosen;
  out += "." + ext;
  return out;
}

namespace {

// A save writes into a folder that exists and makes none: one that has gone since it was chosen
// is an error for the user to see, not a folder to recreate somewhere.
std::error_code folderProblem(const fs::path& file) {
  std::error_code ec;
  auto status = fs::status(file.parent_path(), ec);
  if (ec) return ec;
  if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace

// Compares the exact text of the path; another spelling of the same file does not count as
// granted.
bool Dialogs::granted(const std::string& path) {
  std::lock_guard guard(lock_);
  return granted_.count(path) > 0;
}

void Dialogs::write(const std::string& ticket, const fs::path& file,
                    const std::shared_ptr<const std::string>& data) {
  std::string name = file.filename().string();
  std::error_code ec = folderProblem(file);
  // The write is not tried when the folder has a problem; either way `ec` holds the reason shown
  // in the message.
  if (ec || !writeFileAtomically(file, *data, &ec)) {
    finish(ticket, {{"ok", false}, {"done", true}, {"msg", "Could not save " + name + ": " + ec.message()}});
    return;
  }
  {
    // The lock covers the insert alone and is released before finish(), which locks again.
    std::lock_guard guard(lock_);
    granted_.insert(file.string());
  }
  log("Saved " + file.string() + " (" + formatInt(int64_t(data->size())) + " bytes).");
  Json saved = {{"ok", true}, {"done", true}, {"name", name}};
  putPath(saved, "path", file.string());
  finish(ticket, std::move(saved));
}

std::string Dialogs::saveFile(const std::string& name, const std::string& ext, std::string data,
                              const std::string& prompt, const std::optional<std::string>& path,
                              const std::optional<std::string>& folder) {
  std::string t = ticket();
  // Shared, so that the queued tasks copy a pointer and not the document's bytes.
  auto bytes = std::make_shared<const std::string>(std::move(data));
  if (path && !path->empty() && granted(*path)) {
    fs::path file = *path;
    // Answered at once but written later: a quit in between waits for the write.
    globalQueue(QoS::defaultQoS).async([this, t, file, bytes, hold = EndWait::process().hold()] {
      write(t, file, bytes);
    });
    return t;
  }
  if (auto testPick = settings().testPickPath()) {
    // Here the test path is used as a folder, to which the suggested name is added.
    write(t, *testPick / name, bytes);
    return t;
  }
  present(true, [this, t, name, ext, prompt, folder, bytes] {
    platform::SavePanelRequest request;
    request.message = prompt.empty() ? "Save the drawing" : prompt;
    request.name = name;
    if (auto known = types({ext}); !known.empty()) request.extension = known.front();
    std::error_code ec;
    // A folder that is missing or cannot be read falls back to the last used one; the error is not
    // reported.
    if (folder && fs::is_directory(*folder, ec)) request.startFolder = fs::path(*folder);
    else request.startFolder = lastDir();
    auto host = platform::UIHost::current();
    if (!host->canShowPanels()) return finish(t, noPanel());
    auto chosen = host->runSavePanel(request);
    if (!chosen) {
      finish(t, cancelled());
      return;
    }
    fs::path file = withExtension(*chosen, ext);
    setLastDir(file.parent_path());
    write(t, file, bytes);
  });
  return t;
}

}  // namespace vd::files
