#include "common/MainQueue.h"
#include "common/PathField.h"
#include "common/Queues.h"
#include "common/ResolvedPath.h"
#include "common/Text.h"
#include "common/Url.h"
#include "document/base/Edition.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/bridge/CompanionWait.h"
#include "document/dialogs/Dialogs.h"
#include "document/dialogs/Recent.h"
#include "document/windows/Cascade.h"
#include "document/windows/DocWindows.h"
#include "document/windows/PageURL.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace fs = std::filesystem;
using platform::Navigation;
using platform::NavigationPolicy;

namespace {

constexpr size_t kMaxReloadsPerMinute = 3;

// The file's name as titles and alerts show it: they take UTF-8 text.
std::string lastComponent(const fs::path& url) { return validUTF8(url.filename().string()); }

}  // namespace

std::string notShown(const std::string& name, const std::string& verb, const std::string& problem) {
  return "Velk Dravo did not start, so " + name + " " + verb + ": " + problem;
}

std::string originOf(const std::string& url) {
  auto parts = parseUrl(url);
  if (!parts || parts->scheme.empty() || !parts->host) return {};
  std::string origin = lowerASCII(parts->scheme) + "://" + lowerASCII(*parts->host);
  if (parts->port) origin += ":" + *parts->port;
  return origin;
}

void DocWindows::makeWindow(const std::string& id, const fs::path& url, std::optional<std::string> title,
                            bool /*file: the seam shows no represented file*/) {
  auto host = platform::UIHost::current();
  platform::WebWindowOptions options;
  options.title = title.value_or(lastComponent(url));
  options.size = {1180, 780};
  options.minSize = {560, 420};
  auto window = host->createWebWindow(options);
  // The program's menu bar, and its key equivalents, live in every document window (and in the
  // start window).
  host->showMenuBar(*window);

  // The cascade reference: the front document window, else any open one. A window made a moment
  // ago counts where it was given: the window manager may not have placed it yet.
  auto placeOf = [](const DocWin& w) { return w.given && !w.placed ? *w.given : w.window->frame(); };
  DocWin* reference = keyFront();
  if (!reference && !wins_.empty()) reference = &wins_.begin()->second;
  const std::optional<Rect> from = reference ? std::optional<Rect>(placeOf(*reference)) : std::nullopt;
  const auto screens = platform::services().screens;
  std::optional<Rect> given;
  if (auto area = cascadeArea(from, screens->list(), screens->main())) {
    std::vector<Rect> open;
    for (const auto& [other, w] : wins_) open.push_back(placeOf(w));
    given = cascadeFrame(*area, options.size, options.minSize, from, open);
    window->setFrame(*given);
  } else if (!from) {
    window->center();
  }

  const std::string page = pageURL("doc.html", "id=" + id);
  const std::string origin = originOf(page);
  auto& view = window->webView();
  view.addScriptMessageHandler("qivfiles", [this, id, origin, &view](const Json& body) {
    // A page of another site in this view may not speak for the document.
    if (originOf(view.url()) != origin) return;
    received(id, body);
  });
  platform::WebViewEvents events;
  events.processTerminated = [this, id] { processTerminated(id); };
  events.loadFailed = [this, id](const std::string&, const std::string& error) { loadFailed(id, error); };
  events.decidePolicy = [origin](const Navigation& n) {
    if (n.kind == Navigation::Kind::response || !n.mainFrame) return NavigationPolicy::allow;
    return originOf(n.url) == origin ? NavigationPolicy::allow : NavigationPolicy::ignore;
  };
  view.setEvents(std::move(events));
  window->setClosedHandler([this, id] { windowWillClose(id); });
  // The window the user works in takes the menu commands.
  window->setActivatedHandler([this, id] {
    auto it = wins_.find(id);
    if (it == wins_.end()) return;
    it->second.placed = true;
    front_ = id;
    windowsChanged();
  });
  window->setShouldCloseHandler([this, id] {
    auto it = wins_.find(id);
    return it == wins_.end() || windowShouldClose(it->second);
  });

  DocWin& made = wins_.emplace(id, DocWin{id, window, url}).first->second;
  made.title = options.title;
  made.made = ++made_;
  made.given = given;
  view.load(page, 60);
  host->setActivationPolicy(platform::ActivationPolicy::regular);
  closeStart();
  show(*window);
  log("Opened " + lastComponent(url) + " in its own window.");
}

void DocWindows::received(const std::string& viewId, const Json& body) {
  if (!body.is_object()) return;
  auto text = [&](const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // The message names its document; it must be the view's own.
  std::string id = text("id");
  if (id != viewId) return;
  auto it = wins_.find(id);
  if (it == wins_.end()) return;
  DocWin& w = it->second;
  std::string type = text("type");
  if (type == "dirty") {
    auto on = body.find("on");
    w.dirty = on != body.end() && on->is_boolean() && on->get<bool>();
    w.window->setDocumentEdited(w.dirty);
  } else if (type == "saved") {
    std::string path = pathIn(body, "path").value_or("");
    if (path.empty()) return;
    w.url = resolvedPath(path, "/");
    w.saved = true;
    w.title = lastComponent(w.url);
    w.window->setTitle(w.title);
    Recent::note(w.url);
    windowsChanged();
  } else if (type == "close") {
    w.forceClose = true;
    w.window->close();
  } else if (type == "log") {
    auto msg = body.find("msg");
    std::string line = msg == body.end() ? std::string() : msg->is_string() ? msg->get<std::string>() : msg->dump();
    log(oneLine(line, 2000));
  }
}

bool DocWindows::windowShouldClose(DocWin& w) {
  if (!w.dirty || w.forceClose) return true;
  platform::AlertRequest question{
      "Do you want to save the changes you made to \u201c" + lastComponent(w.url) + "\u201d?",
      "Your changes will be lost if you don't save them.",
      {"Save\u2026", "Cancel", "Don't Save"}};
  const std::string id = w.id;
  Dialogs::beginSheet(*w.window, question, [this, id](platform::AlertAnswer answer) {
    auto it = wins_.find(id);
    if (it == wins_.end()) return;
    if (answer == 0) {
      it->second.window->webView().evaluate("DravoDoc.saveThenClose()", [](auto) {});
    } else if (answer == 2) {
      it->second.forceClose = true;
      it->second.window->close();
    }
  });
  return false;
}

void DocWindows::windowWillClose(const std::string& id) {
  auto it = wins_.find(id);
  if (it == wins_.end()) return;
  // The window may be closing from inside its own call: it is released once that call is over.
  MainQueue::async([window = it->second.window] {});
  wins_.erase(it);
  if (front_ == id) front_.reset();
  windowsChanged();
  {
    std::lock_guard guard(lock_);
    docs_.erase(id);
  }
  Dialogs::shared().touch();
  if (!wins_.empty()) return;
  if (!edition().regularApp)
    platform::UIHost::current()->setActivationPolicy(platform::ActivationPolicy::accessory);
  if (edition().startWindow && !quitting_) {
    MainQueue::async([this] {
      if (wins_.empty() && !startWin_) showStart();
    });
  }
}

bool DocWindows::mayReload(std::deque<Clock::TimePoint>& reloads) {
  auto now = Clock::current().now();
  while (!reloads.empty() && now - reloads.front() >= secs(60)) reloads.pop_front();
  if (reloads.size() >= kMaxReloadsPerMinute) return false;
  reloads.push_back(now);
  return true;
}

void DocWindows::processTerminated(const std::string& id) {
  auto it = wins_.find(id);
  if (it == wins_.end()) return;
  DocWin& w = it->second;
  // What the page held went with its process: the window says so, and no longer claims changes
  // that are gone.
  if (w.dirty) {
    w.dirty = false;
    w.window->setDocumentEdited(false);
    const std::string name = "\u201c" + lastComponent(w.url) + "\u201d";
    auto record = doc(id);
    const bool inFile = w.saved || (record && !jsonString(*record, "path").value_or("").empty());
    Dialogs::beginSheet(*w.window,
                        {"The page of " + name + " stopped, and the changes made " +
                             (inFile ? "since it was last saved" : "to it") + " could not be kept.",
                         "", {}},
                        nullptr);
  }
  if (!mayReload(w.reloads)) {
    log("A drawing window's page stopped again - leaving it.");
    return;
  }
  log("A drawing window's page stopped - reloading it.");
  if (!w.saved) return reloadWhenServed(id, false);
  // The record holds the file as it was opened: the page comes back with the file as last saved.
  globalQueue(QoS::userInitiated).async([this, id, file = w.url] {
    Json record = Dialogs::load(file);
    MainQueue::async([this, id, file, record = std::move(record)]() mutable {
      if (!wins_.count(id)) return;
      if (record.value("ok", false) == true) {
        record["id"] = id;
        record["path"] = file.string();
        store(id, std::move(record));
      } else {
        log("A drawing window's file could not be read again - its page shows it as it was opened.");
      }
      reloadWhenServed(id, false);
    });
  });
}

void DocWindows::loadFailed(const std::string& id, const std::string& error) {
  log("A drawing window's page did not load: " + oneLine(error));
  // A page that could not reach its server is loaded again once the server is back.
  if (!edition().ownPages && wins_.count(id)) reloadWhenServed(id, true);
}

void DocWindows::whenServed(std::function<void(const CompanionReadiness&)> then) {
  if (edition().ownPages) return then({true, false, {}});
  // The companion serves the pages and may have ended meanwhile (its idle rule): it is started
  // first, as for an open.
  CompanionWait::shared().whenReady([then](const CompanionReadiness& r) { MainQueue::async([then, r] { then(r); }); });
}

void DocWindows::reloadWhenServed(const std::string& id, bool onlyIfRestarted) {
  whenServed([this, id, onlyIfRestarted](const CompanionReadiness& r) {
    auto it = wins_.find(id);
    if (it == wins_.end()) return;
    DocWin& w = it->second;
    if (!r.answers) return alert(notShown(lastComponent(w.url), "can not be shown", r.problem));
    if (onlyIfRestarted && (!r.wasDown || !mayReload(w.reloads))) return;
    w.window->webView().reload();
  });
}

void DocWindows::startPageStopped(const platform::WebWindow* window) {
  if (!startWin_ || startWin_.get() != window) return;
  if (!mayReload(startReloads_)) {
    log("The start window's page stopped again - leaving it.");
    return;
  }
  log("The start window's page stopped - reloading it.");
  whenServed([this, window](const CompanionReadiness& r) {
    if (r.answers && startWin_ && startWin_.get() == window) startWin_->webView().reload();
  });
}

void DocWindows::showStart() {
  if (settings().noWindow()) return;
  auto host = platform::UIHost::current();
  if (startWin_) {
    host->activateSelf();
    startWin_->present();
    return;
  }
  platform::WebWindowOptions options;
  options.title = kStartTitle;
  options.size = {980, 660};
  options.minSize = {700, 480};
  startWin_ = host->createWebWindow(options);
  host->showMenuBar(*startWin_);
  // In front, the start window is where menu commands go: to no document.
  startWin_->setActivatedHandler([this] {
    front_.reset();
    windowsChanged();
  });
  startWin_->setClosedHandler([this] { startClosed(); });
  // Its page comes back after its web process ended, as a document window's does.
  platform::WebViewEvents events;
  events.processTerminated = [this, window = startWin_.get()] { startPageStopped(window); };
  startWin_->webView().setEvents(std::move(events));
  startWin_->webView().load(pageURL("start.html", ""), 60);
  startWin_->center();
  host->activateSelf();
  startWin_->present();
  windowsChanged();
}

void DocWindows::startClosed() {
  startWin_.reset();
  windowsChanged();
}

void DocWindows::closeStart() {
  if (auto start = std::move(startWin_)) start->close();
}

}  // namespace vd::files
