// The drawing-document program. Its edition is compiled in (VD_KORVEL_EDITION), never taken from
// the program's file name.
//
// The first start of a user's program runs it; a later start hands its arguments (files and
// links) to that one over the per-user link socket and ends.

#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/PortFile.h"
#include "common/ProcessEnd.h"
#include "common/StartFailure.h"
#include "document/app/AppDelegate.h"
#include "document/app/CommandLine.h"
#include "document/app/ConvertMode.h"
#include "document/base/Edition.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/links/Links.h"
#include "document/pdf/InstalledFonts.h"
#include "document/services/fonts/FontFace.h"
#include "document/trace/SlidePic.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/WindowHostModule.h"

#include <glib-unix.h>

#include <csignal>
#include <iostream>
#include <utility>

using namespace vd;
using namespace vd::files;

namespace {

// What this start was given, in the form a running instance takes: links, file URLs, or the one
// empty text of a start without arguments.
std::vector<std::string> handOver(const std::vector<std::string>& open) {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  std::vector<std::string> texts;
  for (const auto& arg : open) texts.push_back(handOverText(arg, cwd));
  return texts;
}

// Said in the log and on standard error; main then ends with a nonzero status.
int cannotStart(const std::string& sentence) {
  log(sentence);
  startFailed(sentence);
  return exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  const Edition& built = Edition::of(VD_KORVEL_EDITION);
  const std::vector<std::string> args(argv, argv + argc);
  const std::string name = std::filesystem::path(args.empty() ? "velkdravo.files" : args[0]).filename().string();
  const CommandLine line = CommandLine::parse(args);
  switch (line.kind) {
    case CommandLine::Kind::help: std::cout << usage(name); return 0;
    case CommandLine::Kind::version: std::cout << name << " " VD_VERSION "\n"; return 0;
    case CommandLine::Kind::wrong: std::cerr << name << ": " << line.problem << "\n" << usage(name); return 2;
    case CommandLine::Kind::run:
    case CommandLine::Kind::convert: break;
  }
  // Every setting is fixed here, before any other thread exists.
  auto environment = Settings::processEnvironment();
  setSettings(Settings::make(built.bundleID, VD_VERSION, environment, args, built.korvelID));
  // PDF conversion, the command-line one included, asks the installed faces through this.
  InstalledFonts::install(Fonts::installedFonts());
  if (line.kind == CommandLine::Kind::convert) convertMode(line.file, line.page);
  std::signal(SIGPIPE, SIG_IGN);

  // One instance per user and edition, each with its own folder beside the companion's.
  const auto folder = Paths::runtimeFolder() / settings().bundleID;
  auto folderProblem = prepareRuntimeFolder(Paths::runtimeFolder());
  if (!folderProblem) folderProblem = prepareRuntimeFolder(folder);
  if (folderProblem)
    return cannotStart("Cannot start: the runtime folder " + folder.string() + " cannot be used (" + *folderProblem +
                       "). Check that it can be made and belongs to you, or set XDG_RUNTIME_DIR to such a folder.");
  static auto* instance = new Instance(Instance::claim(folder));
  const auto texts = handOver(line.open);
  if (instance->otherRunning()) {
    bool sent = true;
    for (const auto& text : texts.empty() ? std::vector<std::string>{""} : texts) sent = instance->forward(text) && sent;
    if (sent) return 0;
    // The running one stopped taking links because it is ending: this start takes over.
    *instance = Instance::claim(folder);
    if (!instance->primary()) {
      startFailed("another " + name + " is running but did not take this start's files and links at " +
                  instance->socket().string() + "; quit it and start again.");
      return exitStatus();
    }
  }
  // Tests ask for any free port: it is taken now, and every setting that names the port follows.
  if (settings().PORT == 0) {
    std::string problem;
    auto port = reserveAndReportPort(folder, &problem);
    if (!port) return cannotStart("Cannot start: " + problem + ".");
    environment["QIV_FILES_TEST_PORT"] = formatInt(*port);
    setSettings(Settings::make(built.bundleID, VD_VERSION, environment, args, built.korvelID));
  }

  MainQueue::install(std::make_shared<GLibMainQueue>());
  // With a display (and no test switch that asks for no window) panels and windows are real.
  if (!settings().noWindow()) {
    auto windows = platform::startWindowHost();
    if (windows.fatal) return cannotStart("Cannot start: " + windows.problem + ".");
  }
  auto* delegate = new AppDelegate(SlidePic::trace);  // lives for the whole run
  platform::UIHost::current()->setActivationPolicy(launchPolicy(settings()));
  delegate->applicationWillFinishLaunching(instance->primary() ? instance->socket() : std::filesystem::path());
  MainQueue::async([delegate, texts] {
    delegate->applicationDidFinishLaunching();
    for (const auto& text : texts) delegate->received(text);
  });
  // SIGTERM and SIGINT end the program with the same clean-up as Quit, without its question. The
  // handlers stay, so that a second signal does not cut short the wait for saves under way.
  static auto* ending = delegate;
  auto onSignal = [](gpointer) -> gboolean {
    static bool ended = false;
    if (!std::exchange(ended, true)) ending->end();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, onSignal, nullptr);
  g_unix_signal_add(SIGINT, onSignal, nullptr);
  MainQueue::run();
  if (!finishAcceptedWork()) log(kWorkCutOff);
  endProcess(exitStatus());
}
