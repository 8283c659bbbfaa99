#include "document/app/AppDelegate.h"

#include "common/MainQueue.h"
#include "common/StartFailure.h"
#include "document/base/Application.h"
#include "document/base/Edition.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/menus/Menus.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "document/services/models/Packs.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace fs = std::filesystem;

namespace {

AppDelegate* gDelegate = nullptr;

constexpr auto kStartWindowDelay = std::chrono::milliseconds(1200);

}  // namespace

AppDelegate::AppDelegate(Trace trace) : started_(Clock::current().now()), trace_(std::move(trace)) {
  idleProbes = programProbes(server_.answers());
  if (gDelegate) return;
  gDelegate = this;
  setApplicationActions({[this] { terminate(); }, [](bool images) { pickAndOpen(images); }});
}

AppDelegate::~AppDelegate() {
  if (timer_) MainQueue::cancel(*timer_);
  stopLinks();
  if (gDelegate != this) return;
  gDelegate = nullptr;
  setApplicationActions({});
}

AppDelegate* AppDelegate::shared() { return gDelegate; }

void AppDelegate::applicationWillFinishLaunching(const fs::path& socket) {
  if (edition().regularApp && !settings().noWindow())
    platform::UIHost::current()->setActivationPolicy(platform::ActivationPolicy::regular);
  socket_ = socket;
  acceptLinks();
}

void AppDelegate::applicationDidFinishLaunching() {
  const Settings& s = settings();
  // The standard edition keeps out of the Dock unless a document window already put it there.
  if (s.noWindow() || edition().regularApp || !DocWindows::shared().hasWindows())
    platform::UIHost::current()->setActivationPolicy(launchPolicy(s));
  installMenus({[](bool images) { pickAndOpen(images); }});
  Dialogs::shared().setWindowOpener([](const fs::path& file, Dialogs::WindowDone done) {
    DocWindows::shared().open(file, true, std::nullopt, std::move(done));
  });
  if (auto error = server_.start()) {
    log("Could not start: " + *error);
    startFailed("cannot make a listener on 127.0.0.1 (" + *error + "); start again once the system has sockets to spare.");
    terminateApplication();
    return;
  }
  timer_ = MainQueue::every(s.idle.tick, [this] { idleTick(); });
  if (!edition().startWindow) return;
  log("Velk Dravo Korvel " + s.VERSION + " started");
  MainQueue::after(kStartWindowDelay, [] {
    auto& windows = DocWindows::shared();
    if (!windows.hasWindows() && windows.testDocs().empty()) windows.showStart();
    if (!settings().noWindow()) platform::UIHost::current()->activateSelf();
  });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (!edition().startWindow) return false;
  if (!hasVisibleWindows) DocWindows::shared().showStart();
  return true;
}

void AppDelegate::open(const std::vector<fs::path>& files) {
  for (const auto& file : files) DocWindows::shared().open(file, false, std::nullopt, nullptr);
}

bool AppDelegate::applicationShouldTerminate() {
  auto& windows = DocWindows::shared();
  const int unsaved = windows.dirtyCount();
  if (unsaved > 0) {
    platform::AlertRequest question;
    question.message = unsaved == 1 ? "A drawing has changes that are not saved."
                                    : std::to_string(unsaved) + " drawings have changes that are not saved.";
    question.informative = "Quit anyway and lose them?";
    question.buttons = {"Cancel", "Quit Anyway"};
    auto host = platform::UIHost::current();
    host->activateSelf();
    if (Dialogs::runAlert(question) != 1) return false;
  }
  windows.setQuitting();
  return true;
}

void AppDelegate::openURL(std::string_view link) { followLink(link, arrivals()); }

void AppDelegate::received(std::string_view text, std::function<void()> done) {
  // Something a start hands over is a sign of use, like a request: the idle rule waits again.
  Dialogs::shared().touch();
  receive(text, arrivals(), std::move(done));
}

Arrivals AppDelegate::arrivals() {
  Arrivals a;
  a.pickAndOpen = [](bool images) { pickAndOpen(images); };
  a.newVector = [] { DocWindows::shared().newVector(); };
  a.trace = trace_;
  a.openFile = [](const fs::path& file, std::function<void()> done) {
    DocWindows::shared().open(file, false, std::nullopt,
                              [done = std::move(done)](const auto&, const auto&) { done(); });
  };
  a.reopen = [this] { applicationShouldHandleReopen(DocWindows::shared().hasWindows()); };
  return a;
}

void AppDelegate::pickAndOpen(bool images) {
  std::vector<std::string> kinds;
  std::string prompt = "Open a drawing in its own Velk Dravo window";
  if (images) {
    kinds = Dialogs::IMAGES();
    kinds.insert(kinds.end(), {"svg", "ai", "pdf"});
    prompt = edition().tracePanelMessage;
  }
  if (auto testPick = settings().testPickPath()) {
    std::error_code ec;
    if (fs::exists(*testPick, ec)) DocWindows::shared().open(*testPick, false, std::nullopt, nullptr);
    return;
  }
  Dialogs::shared().present(false, [kinds, prompt] {
    if (!platform::UIHost::current()->canShowPanels()) return;
    if (auto file = Dialogs::pick(kinds, prompt)) DocWindows::shared().open(*file, false, std::nullopt, nullptr);
  });
}

bool AppDelegate::terminate() {
  if (!applicationShouldTerminate()) return false;
  end();
  return true;
}

void AppDelegate::end() {
  DocWindows::shared().setQuitting();
  stopLinks();
  // No engine outlives the program, and no job leaves its scratch folder behind.
  AI::quit();
  // A download under way keeps its bytes for the next start: it stops and writes its resume
  // record, which the end waits for.
  Packs::quit();
  MainQueue::async([] { MainQueue::quit(); });
}

void AppDelegate::idleTick() {
  // The drawing engine keeps its model loaded between drawings; this lets it go once idle.
  Drawer::shared().idle();
  if (!edition().idleQuit) return;
  if (keepRunning(idleProbes, started_, Clock::current().now())) return;
  // A link read while the listener closes is queued before this check and counts as use.
  stopLinks();
  MainQueue::async([this] {
    if (keepRunning(idleProbes, started_, Clock::current().now()) || !terminate()) acceptLinks();
  });
}

void AppDelegate::acceptLinks() {
  if (socket_.empty() || links_) return;
  std::string problem;
  // A burst of links opens one file at a time, and holds only a few links while it waits.
  linkQueue_ = std::make_shared<LinkQueue>([](std::string text, std::function<void()> done) {
    if (auto* delegate = shared()) delegate->received(text, std::move(done));
    else done();
  });
  links_ = LinkListener::start(
      socket_,
      [queue = linkQueue_](std::string text) {
        // A link waiting its turn already counts as use for the idle rule.
        Dialogs::shared().touch();
        queue->push(std::move(text));
      },
      [](const std::string& sentence) { log(sentence); }, &problem);
  if (!links_) log("Links from later starts cannot reach this instance: " + problem);
}

void AppDelegate::stopLinks() {
  if (!links_) return;
  // The listener may be waiting for room in the queue, which only this thread makes.
  linkQueue_->release();
  links_->stop();
  links_.reset();
}

platform::ActivationPolicy launchPolicy(const Settings& s) {
  using platform::ActivationPolicy;
  if (s.noWindow()) return ActivationPolicy::prohibited;
  return Edition::of(s.KORVEL).regularApp ? ActivationPolicy::regular : ActivationPolicy::accessory;
}

}  // namespace vd::files
