// The companion: a background program started by the add-in's links.
#include "common/LinkQueue.h"
#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "common/Paths.h"
#include "common/Resources.h"
#include "companion/AppDelegate.h"
#include "companion/powerpoint/ScriptedPowerPoint.h"
#include "companion/Log.h"
#include "companion/Settings.h"
#include "platform/ui/gtk/GtkHost.h"

#include <glib-unix.h>

#include <csignal>

using namespace vd;
using namespace vd::companion;

namespace {

std::shared_ptr<AppDelegate>& delegate() {
  static auto* d = new std::shared_ptr<AppDelegate>;
  return *d;
}

// SIGTERM and SIGINT end the companion the way its Quit command does.
gboolean terminateOnSignal(gpointer) {
  delegate()->terminate();
  return G_SOURCE_REMOVE;
}

// Later starts hand their links to this instance; without the socket they cannot.
void listenForLinks(const Instance& instance, const std::optional<std::string>& folderProblem) {
  std::string problem = folderProblem.value_or("");
  if (!folderProblem && instance.primary()) {
    // A burst of links waits in a bounded queue and reaches the delegate one at a time.
    static auto* links = new LinkQueue([](std::string link, std::function<void()> done) {
      if (link.empty()) delegate()->applicationShouldHandleReopen();
      else delegate()->openURL(link);
      done();
    });
    static auto* listener = LinkListener::start(
                                instance.socket(), [](std::string link) { links->push(std::move(link)); },
                                [](const std::string& sentence) { log(sentence); }, &problem)
                                .release();
    if (listener) return;
  } else if (!folderProblem) {
    problem = "the instance lock could not be taken";
  }
  log("Links from later starts cannot reach this instance: " + problem);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  setSettings(Settings::fromEnvironment(Settings::processEnv));
  // Test-only: PowerPoint stands in as a script file (read once, here).
  if (auto script = Settings::processEnv("QIVDRA_TEST_POWERPOINT"); script && !script->empty())
    platform::installServices(standInServices(*script));
  // The link this start was asked to open (the system's link event on other platforms); an
  // empty argument is no link.
  std::optional<std::string> link;
  if (argc > 1 && *argv[1]) link = argv[1];

  const auto folder = Paths::runtimeFolder();
  const auto folderProblem = prepareRuntimeFolder(folder);
  static auto* instance = new Instance(folderProblem ? Instance() : Instance::claim(folder));
  // Started again: the running companion takes the link, or without one shows itself.
  if (instance->otherRunning()) return instance->forward(link.value_or("")) ? 0 : 1;

  MainQueue::install(std::make_shared<GLibMainQueue>());
  // With a display the windows are real; without one the headless host records them.
  std::string noDisplay;
  if (!platform::startGtkHost(&noDisplay) && !noDisplay.empty()) log("No windows can be shown: " + noDisplay + ".");
  delegate() =
      std::make_shared<AppDelegate>(std::make_shared<LinuxHooks>(), Bundle::ofProgram(kCompanionResources));
  delegate()->openURL(link);
  listenForLinks(*instance, folderProblem);
  g_unix_signal_add(SIGTERM, terminateOnSignal, nullptr);
  g_unix_signal_add(SIGINT, terminateOnSignal, nullptr);
  MainQueue::async([] { delegate()->applicationDidFinishLaunching(); });
  MainQueue::run();
  AppState::shared().flush();
  return 0;
}
