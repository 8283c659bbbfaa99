#include "companion/AppDelegate.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Semaphore.h"
#include "companion/Idle.h"
#include "companion/links/LinkIntake.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/Log.h"
#include "companion/powerpoint/MacroReply.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "companion/server/WebFolder.h"
#include "platform/Services.h"

namespace vd::companion {

namespace fs = std::filesystem;

namespace {

constexpr double kQuitWait = 4.0;

}  // namespace

AppDelegate::AppDelegate(std::shared_ptr<DelegateHooks> hooks, Bundle bundle)
    : hooks_(std::move(hooks)), bundle_(std::move(bundle)) {}

void AppDelegate::applicationDidFinishLaunching() {
  menus_ = mainMenu();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  hooks_->sessionButtons(
      [weak] {
        if (auto self = weak.lock()) self->drawNow();
      },
      [weak] {
        if (auto self = weak.lock()) self->editNow();
      });
  // No Dock on Linux: the companion is a background program without any activation policy.
  idleTimer_ = MainQueue::every(settings().idle.tick, [hooks = hooks_] { hooks->idleCheck(); });
  server_ = hooks_->startServer(webFolder(Settings::processEnv("QIVDRA_WEB"), bundle_));
  link = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->handle(text);
  };
  showDrawWindow = [hooks = hooks_] { hooks->showDrawWindow(); };
  Idle::install({.layerOpen = [hooks = hooks_] { return hooks->layerOpen(); },
                 .drawWindow = [hooks = hooks_] { return hooks->sideWindowOpen(false); },
                 .sidePanel = [hooks = hooks_] { return hooks->sideWindowOpen(true); },
                 .statusVisible = [hooks = hooks_] { return hooks->statusVisible(); },
                 .quit = [weak] {
                   if (auto self = weak.lock()) self->quitWhenIdle();
                 }});
  log("Velk Dravo " + AddinCheck::mine() + " started.");
  ensureSetup();
  if (PPT::running()) globalQueue(QoS::utility).async(launchUnhide);
  launched_ = true;
  auto early = std::move(queued_);
  queued_.clear();
  for (const auto& text : early) handle(text);
}

void AppDelegate::launchUnhide() {
  MacroFields reply = fromMacro(PPT::run(Macros::Unhide.name, {}, Macros::kUnhideAtLaunch));
  // Only a success reply carries a count; "ERR|3" is a message, not three shapes.
  if (!reply.ok || reply.parts.empty()) return;
  auto shown = parseInt(reply.parts.front());
  if (shown && *shown >= 1)
    log("Showed " + formatInt(*shown) + " shape(s) an interrupted edit had hidden.");
}

bool AppDelegate::applicationShouldHandleReopen() {
  showStatus();
  return false;
}

void AppDelegate::applicationWillTerminate() {
  if (!hooks_->layerOpen()) return;
  Semaphore answered;
  globalQueue(QoS::defaultQoS).async([answered] {
    PPT::run(Macros::Unhide.name, {}, Macros::kUnhideAtQuit);
    answered.signal();
  });
  answered.wait(secs(kQuitWait));
}

void AppDelegate::terminate() {
  // A start whose link would only be read on the way out finds nobody listening instead of
  // being told its link arrived.
  LinkIntake::shared().stop();
  applicationWillTerminate();
  if (idleTimer_) MainQueue::cancel(*idleTimer_);
  MainQueue::async([] { MainQueue::quit(); });
}

void AppDelegate::quitWhenIdle() {
  if (idleQuitting_) return;
  idleQuitting_ = true;
  LinkIntake::shared().stop();
  MainQueue::async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    self->idleQuitting_ = false;
    if (Idle::holds()) LinkIntake::shared().resume();
    else self->terminate();
  });
}

void AppDelegate::openURL(const std::optional<std::string>& text) {
  if (!text) return;
  if (launched_) handle(*text);
  else queued_.push_back(*text);
}

void AppDelegate::handle(const std::string& text) {
  // A handled link is a sign of life for the idle rule, like a request.
  Idle::heard();
  perform(routeLink(text));
}

void AppDelegate::perform(const LinkAction& action) {
  using Kind = LinkAction::Kind;
  switch (action.kind) {
    case Kind::startDrawing: startDrawing(action.edit, action.geom, action.tool); break;
    case Kind::showDrawWindow: hooks_->showDrawWindow(); break;
    case Kind::showSidePanel: hooks_->showSidePanel(); break;
    case Kind::showStatus: showStatus(); break;
    case Kind::openPanelPage: openPanelPage(); break;
    case Kind::logOnly: log(action.message); break;
  }
}

void AppDelegate::showStatus() { hooks_->showStatus(); }


void AppDelegate::ensureSetup() {
  auto resource = bundle_.resource("Qivdra.scpt");
  if (!resource) return;
  const fs::path target = Paths::applicationScripts() / "Qivdra.scpt";
  auto failed = [](const std::string& why) { log("Could not set up the ribbon helper: " + why); };

  std::error_code ec;
  auto bytes = readFile(*resource, UINT64_MAX, &ec);
  if (!bytes) return failed(ec.message());
  if (readFile(target) == bytes) return;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return failed(ec.message());
  fs::remove(target, ec);
  if (!writeFileAtomically(target, *bytes, &ec)) return failed(ec.message());
  log("Set up the ribbon helper. Restart PowerPoint if it was open.");
}

void AppDelegate::openPanelPage() {
  platform::services().urlOpener->open("http://127.0.0.1:" + formatInt(settings().PORT) + "/pane.html");
}

}  // namespace vd::companion
