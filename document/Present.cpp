#include "common/Defaults.h"
#include "common/MainQueue.h"
#include "document/Dialogs.h"
#include "document/Settings.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace {

constexpr const char* kPowerPoint = "com.microsoft.Powerpoint";

}  // namespace

void Dialogs::present(bool giveBack, Task body) {
  MainQueue::async([this, giveBack, body = std::move(body)] {
    auto workspace = platform::services().workspace;
    auto noted = workspace->frontmostApplication();
    ++open_;
    platform::UIHost::current()->activateSelf();
    body();
    --open_;
    touch();
    if (!giveBack) return;
    const Settings& s = settings();
    // An empty identifier stands for none, so two missing ones count as equal.
    if ((noted ? noted->bundleID : std::string()) == s.bundleID) return;  // the focus was here already
    auto firstRunning = [&workspace](const std::string& bundleID) -> std::optional<platform::RunningApp> {
      for (auto& app : workspace->runningApplications())
        if (app.bundleID == bundleID) return app;
      return std::nullopt;
    };
    auto target = noted;
    if (!target) target = firstRunning(s.MAIN_APP);
    if (!target) target = firstRunning(kPowerPoint);
    if (!target) return;
    workspace->yieldActivation(*target);
    workspace->activate(*target);
  });
}

std::vector<std::string> Dialogs::types(const std::vector<std::string>& exts) {
  std::vector<std::string> known;
  for (const auto& ext : exts) {
    if (ext.empty() || ext.find_first_of(std::string_view("/.\0", 3)) != std::string::npos) continue;
    known.push_back(ext);
  }
  return known;
}

std::optional<std::filesystem::path> Dialogs::pick(const std::vector<std::string>& kinds,
                                                   const std::string& prompt) {
  platform::OpenPanelRequest request;
  request.message = prompt.empty() ? "Open a drawing in Velk Dravo" : prompt;
  request.button = "Open";
  request.extensions = types(kinds.empty() ? KINDS() : kinds);
  request.startFolder = lastDir();
  auto chosen = platform::UIHost::current()->runOpenPanel(request);
  if (chosen) setLastDir(chosen->parent_path());
  return chosen;
}

std::optional<std::filesystem::path> Dialogs::lastDir() {
  auto text = Defaults::forProgram(settings().bundleID).string("lastDir");
  if (!text || text->empty()) return std::nullopt;
  return std::filesystem::path(*text);
}

void Dialogs::setLastDir(const std::optional<std::filesystem::path>& folder) {
  auto& defaults = Defaults::forProgram(settings().bundleID);
  if (folder) defaults.set("lastDir", folder->string());
  else defaults.remove("lastDir");
}

const std::vector<std::string>& Dialogs::IMAGES() {
  static const auto* images = new std::vector<std::string>{
      "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "heic", "heif", "webp"};
  return *images;
}

const std::vector<std::string>& Dialogs::KINDS() {
  static const auto* kinds = [] {
    auto* all = new std::vector<std::string>{"dravo", "svg", "svgz", "ai", "pdf", "pptx", "potx", "ppsx", "ppt"};
    all->insert(all->end(), IMAGES().begin(), IMAGES().end());
    return all;
  }();
  return *kinds;
}

}  // namespace vd::files
