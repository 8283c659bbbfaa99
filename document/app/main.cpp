// The drawing-document program. Its edition is compiled in (VD_KORVEL_EDITION), never taken from
// the program's file name.
//
// The first start of a user's program runs it; a later start hands its arguments (files and
// links) to that one over the per-user link socket and ends.

#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "common/Paths.h"
#include "document/app/AppDelegate.h"
#include "document/app/ConvertMode.h"
#include "document/app/Edition.h"
#include "document/links/Links.h"
#include "document/app/Log.h"
#include "document/app/Settings.h"
#include "document/pdf/InstalledFonts.h"
#include "document/services/fonts/FontFace.h"
#include "document/trace/SlidePic.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/gtk/GtkHost.h"

#include <csignal>

using namespace vd;
using namespace vd::files;

namespace {

// What this start was given, in the form a running instance takes: links, file URLs, or the one
// empty text of a start without arguments.
std::vector<std::string> handOver(const std::vector<std::string>& args) {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  std::vector<std::string> texts;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].starts_with("-")) continue;  // an option, neither file nor link
    texts.push_back(handOverText(args[i], cwd));
  }
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  // Every setting is fixed here, before any other thread exists.
  const Edition& built = Edition::of(VD_KORVEL_EDITION);
  setSettings(Settings::make(built.bundleID, VD_VERSION, Settings::processEnvironment(),
                             std::vector<std::string>(argv, argv + argc), built.korvelID));
  // PDF conversion, the command-line one included, asks the installed faces through this.
  InstalledFonts::install(Fonts::installedFonts());
  const auto& args = settings().args;
  if (args.size() >= 3 && args[1] == "--convert") return convertMode(args);
  std::signal(SIGPIPE, SIG_IGN);

  // One instance per user and edition, each with its own folder beside the companion's.
  const auto folder = Paths::runtimeFolder() / settings().bundleID;
  auto folderProblem = prepareRuntimeFolder(Paths::runtimeFolder());
  if (!folderProblem) folderProblem = prepareRuntimeFolder(folder);
  static auto* instance = new Instance(folderProblem ? Instance() : Instance::claim(folder));
  const auto texts = handOver(args);
  if (instance->otherRunning()) {
    bool sent = true;
    for (const auto& text : texts.empty() ? std::vector<std::string>{""} : texts) sent = instance->forward(text) && sent;
    if (sent) return 0;
    // The running one stopped taking links because it is ending: this start takes over.
    *instance = Instance::claim(folder);
    if (!instance->primary()) return 1;
  }
  if (folderProblem) log("Links from later starts cannot reach this instance: " + *folderProblem);

  MainQueue::install(std::make_shared<GLibMainQueue>());
  // With a display (and no test switch that asks for no window) panels and windows are real.
  if (!settings().noWindow()) platform::startGtkHost();
  auto* delegate = new AppDelegate(SlidePic::trace);  // lives for the whole run
  platform::UIHost::current()->setActivationPolicy(launchPolicy(settings()));
  delegate->applicationWillFinishLaunching(instance->primary() ? instance->socket() : std::filesystem::path());
  MainQueue::async([delegate, texts] {
    delegate->applicationDidFinishLaunching();
    for (const auto& text : texts) delegate->received(text);
  });
  MainQueue::run();
  return 0;
}
