// The companion: a background program started by the add-in's links.
#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "common/Paths.h"
#include "common/PortFile.h"
#include "common/ProcessEnd.h"
#include "common/Resources.h"
#include "common/StartFailure.h"
#include "companion/AppDelegate.h"
#include "companion/CommandLine.h"
#include "companion/powerpoint/ScriptedPowerPoint.h"
#include "companion/Log.h"
#include "companion/links/LinkIntake.h"
#include "companion/Settings.h"
#include "platform/ui/DeferredWindowHost.h"

#include <glib-unix.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <utility>

using namespace vd;
using namespace vd::companion;

namespace {

std::shared_ptr<AppDelegate>& delegate() {
  static auto* d = new std::shared_ptr<AppDelegate>;
  return *d;
}

// SIGTERM and SIGINT end the companion the way its Quit command does. The handlers stay, so that
// a second signal does not cut short the wait for work under way.
gboolean terminateOnSignal(gpointer) {
  static bool ended = false;
  if (!std::exchange(ended, true)) delegate()->terminate();
  return G_SOURCE_CONTINUE;
}

// Later starts hand their links to this instance; without the socket they cannot.
void listenForLinks(const Instance& instance) {
  std::string problem = "the instance lock could not be taken";
  if (instance.primary()) {
    auto failed = LinkIntake::shared().listen(instance.socket(), [](const std::string& link) {
      if (link.empty()) delegate()->applicationShouldHandleReopen();
      else delegate()->openURL(link);
    });
    if (!failed) return;
    problem = *failed;
  }
  log("Links from later starts cannot reach this instance: " + problem);
}

// Said in the log and on standard error; main then ends with a nonzero status.
int cannotStart(const std::string& sentence) {
  log(sentence);
  AppState::shared().flush();
  startFailed(sentence);
  return exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const std::string name = std::filesystem::path(args.empty() ? "velkdravo" : args[0]).filename().string();
  const CommandLine line = CommandLine::parse(args);
  switch (line.kind) {
    case CommandLine::Kind::help: std::cout << usage(name); return 0;
    case CommandLine::Kind::version: std::cout << name << " " VD_VERSION "\n"; return 0;
    case CommandLine::Kind::wrong: std::cerr << name << ": " << line.problem << "\n" << usage(name); return 2;
    case CommandLine::Kind::run: break;
  }
  std::signal(SIGPIPE, SIG_IGN);
  Settings settings = Settings::fromEnvironment(Settings::processEnv);
  setSettings(settings);
  // Test-only: PowerPoint stands in as a script file (read once, here).
  if (auto script = Settings::processEnv("QIVDRA_TEST_POWERPOINT"); script && !script->empty())
    platform::installServices(standInServices(*script));

  const auto folder = Paths::runtimeFolder();
  if (auto problem = prepareRuntimeFolder(folder))
    return cannotStart("Cannot start: the runtime folder " + folder.string() + " cannot be used (" + *problem +
                       "). Check that it can be made and belongs to you, or set XDG_RUNTIME_DIR to such a folder.");
  static auto* instance = new Instance(Instance::claim(folder));
  // Started again: the running companion takes the link, or without one shows itself.
  if (instance->otherRunning()) {
    if (instance->forward(line.link.value_or(""))) return 0;
    startFailed("another velkdravo is running but did not take this start's link at " + instance->socket().string() +
                "; quit it and start again.");
    return exitStatus();
  }
  // Tests ask for any free port: it is taken now, before anything reads PORT, and reported.
  if (settings.PORT == 0) {
    std::string problem;
    auto port = reserveAndReportPort(folder, &problem);
    if (!port) return cannotStart("Cannot start: " + problem + ".");
    settings.PORT = *port;
    setSettings(settings);
  }

  MainQueue::install(std::make_shared<GLibMainQueue>());
  // With a display the windows are real, the window module loaded when the first one shows;
  // without one the headless host records them.
  auto windows = platform::deferWindowHost([](const std::string& problem) {
    log("No windows can be shown: " + problem + ".");
  });
  if (windows.fatal) return cannotStart("Cannot start: " + windows.problem + ".");
  delegate() = std::make_shared<AppDelegate>(
      std::make_shared<LinuxHooks>([] { MainQueue::async([] { delegate()->terminate(); }); }),
      Bundle::ofProgram(kCompanionResources));
  delegate()->openURL(line.link);
  listenForLinks(*instance);
  g_unix_signal_add(SIGTERM, terminateOnSignal, nullptr);
  g_unix_signal_add(SIGINT, terminateOnSignal, nullptr);
  MainQueue::async([] { delegate()->applicationDidFinishLaunching(); });
  MainQueue::run();
  if (!finishAcceptedWork()) log(kWorkCutOff);
  AppState::shared().flush();
  endProcess(exitStatus());
}
