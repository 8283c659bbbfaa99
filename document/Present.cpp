#include "common/Defaults.h"
#include "common/MainQueue.h"
#include "document/Dialogs.h"
#include "document/Settings.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace {

constexpr const char* kPowerPoint = "com.microsoft.Powerpoint";

}  // namespace

void Dialogs::present(bool giveBack, Task body) {
  MainQueue::async([this, giveBack, body = std::move(body)] {
    auto host = platform::UIHost::current();
    auto noted = host->frontmostApp();
    ++open_;
    host->activateSelf();
    body();
    --open_;
    touch();
    if (!giveBack) return;
    const Settings& s = settings();
    std::optional<std::string> own;
    if (!s.bundleID.empty()) own = s.bundleID;
    std::optional<std::string> notedID = noted ? noted->bundleID : std::nullopt;
    if (notedID == own) return;  // the focus was here already
    auto target = noted;
    if (!target) target = host->firstRunningApp(s.MAIN_APP);
    if (!target) target = host->firstRunningApp(kPowerPoint);
    if (target) host->activate(*target);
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
