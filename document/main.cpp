// The drawing-document program. Its edition is compiled in (VD_KORVEL_EDITION), never taken from
// the program's file name.

#include "common/MainQueue.h"
#include "document/AppDelegate.h"
#include "document/ConvertMode.h"
#include "document/Edition.h"
#include "document/Settings.h"
#include "document/pdf/InstalledFonts.h"
#include "document/services/FontFace.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/gtk/GtkHost.h"

#include <csignal>

int main(int argc, char** argv) {
  using namespace vd::files;
  // Every setting is fixed here, before any other thread exists.
  const Edition& built = Edition::of(VD_KORVEL_EDITION);
  setSettings(Settings::make(built.bundleID, VD_VERSION, Settings::processEnvironment(),
                             std::vector<std::string>(argv, argv + argc), built.korvelID));
  // PDF conversion, the command-line one included, asks the installed faces through this.
  InstalledFonts::install(Fonts::installedFonts());
  const auto& args = settings().args;
  if (args.size() >= 3 && args[1] == "--convert") return convertMode(args);
  std::signal(SIGPIPE, SIG_IGN);

  vd::MainQueue::install(std::make_shared<vd::GLibMainQueue>());
  // With a display (and no test switch that asks for no window) panels and windows are real.
  if (!settings().noWindow()) vd::platform::startGtkHost();
  auto* delegate = new AppDelegate;  // lives for the whole run
  vd::platform::UIHost::current()->setActivationPolicy(launchPolicy(settings()));
  vd::MainQueue::async([delegate] { delegate->applicationDidFinishLaunching(); });
  vd::MainQueue::run();
  return 0;
}
