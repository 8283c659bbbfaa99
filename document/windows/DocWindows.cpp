/*
 * Ties each document record to its window by a shared id and carries an open from path to shown
 * window. The file is loaded on a background queue, the companion is awaited unless the edition
 * has its own pages, and the record and window are then made on the main thread, where the
 * completion also runs. Records sit behind `lock_` because other threads read them; the window
 * map, `opening_` and `front_` have no lock and rely on staying on the main thread. A record must
 * be stored before its window is made, since the page asks for it by id.
 */
#include "document/windows/DocWindows.h"

#include "common/MainQueue.h"
#include "common/PathField.h"
#include "common/Queues.h"
#include "common/ResolvedPath.h"
#include "common/Text.h"
#include "common/Uuid.h"
#include "document/base/Edition.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/bridge/CompanionWait.h"
#include "document/dialogs/Dialogs.h"
#include "document/dialogs/Recent.h"
#include "platform/ui/UIHost.h"

#include <algorithm>

namespace vd::files {

namespace fs = std::filesystem;

// Queued closures capture `this` without owning it, so the instance must never be destroyed.
DocWindows& DocWindows::shared() {
  static auto* instance = new DocWindows;  // lives for the whole run
  return *instance;
}

void DocWindows::store(const std::string& id, Json record) {
  std::lock_guard guard(lock_);
  // A record is replaced whole, never edited in place: a reader still holding the earlier pointer
  // keeps a consistent record.
  docs_[id] = std::make_shared<const Json>(std::move(record));
}

std::shared_ptr<const Json> DocWindows::doc(const std::string& id) {
  std::lock_guard guard(lock_);
  auto it = docs_.find(id);
  if (it == docs_.end()) return nullptr;
  return it->second;
}

Json DocWindows::testDocs() {
  Json records = Json::array();
  std::lock_guard guard(lock_);
  for (const auto& [id, record] : docs_) {
    auto text = [&](const char* key) {
      auto it = record->find(key);
      return it != record->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    records.push_back({{"id", id}, {"kind", text("kind")}, {"name", text("name")}});
  }
  return records;
}

void DocWindows::open(const fs::path& url, bool quiet, std::optional<Json> extra, Done done) {
  std::error_code ec;
  // With an error code, a working directory that is gone gives an empty path instead of an
  // exception.
  const fs::path file = resolvedPath(url, fs::current_path(ec));
  const std::string name = file.filename().string();
  // An open with extra keys skips both the search for a window and the joining of a running load,
  // so it gets a window of its own.
  if (!extra) {
    for (auto& [id, w] : wins_) {
      if (w.url != file) continue;
      show(*w.window);
      if (done) done(id, std::nullopt);
      return;
    }
    // A second open of a file that is still loading waits for the first.
    auto [it, first] = opening_.try_emplace(file.string());
    // The moved-from `done` is not called later: without extra keys, completion goes through the
    // list in `opening_`. An empty `done` is queued too and skipped in `finishOpen`.
    it->second.push_back(std::move(done));
    if (!first) return;
  }
  ++inFlight_;  // until `finish` runs on the main thread, after the window is made
  globalQueue(QoS::userInitiated).async([this, file, name, quiet, extra = std::move(extra), done]() mutable {
    const std::string key = file.string();
    // Without extra keys the waiters are in opening_; with them, only this open's own done.
    auto finish = [this, key, quiet, hasExtra = extra.has_value(), done](std::optional<std::string> id,
                                                                         std::optional<std::string> message) {
      // This may be reached from the loading thread or from the companion's callback, so it hops
      // to the main thread before touching the window state. The count drops first, so a
      // completion that asks `opening()` no longer sees this open.
      MainQueue::async([this, key, quiet, hasExtra, done, id, message] {
        --inFlight_;
        if (message && !quiet) alert(*message);
        if (hasExtra) {
          if (done) done(id, message);
        } else {
          finishOpen(key, id, message);
        }
      });
    };
    Json record = Dialogs::load(file);
    if (record.value("ok", false) != true) {
      auto msg = record.find("msg");
      finish(std::nullopt, msg != record.end() && msg->is_string() ? msg->get<std::string>()
                                                                   : "Could not open " + name + ".");
      return;
    }
    std::string id = newUUID();
    record["id"] = id;
    putPath(record, "path", file.string());
    std::optional<std::string> title;
    if (extra && extra->is_object()) {
      // The copied keys go in before the paths are blanked, so a path among them does not survive:
      // the record names no file, although the window still gets `file` as its url.
      for (const auto& [k, v] : extra->items()) record[k] = v;
      putPath(record, "path", "");
      putPath(record, "folder", "");
      if (auto text = jsonString(*extra, "title")) title = *text;
    }
    // Without windows there is no page to serve, so the open succeeds without waiting for the
    // companion.
    if (settings().noWindow()) {
      store(id, std::move(record));
      return finish(id, std::nullopt);
    }
    // The record is stored only with its window, so an open that fails leaves nothing behind.
    const bool asFile = !extra;
    Task show = [this, id, file, title, asFile, finish, record = std::move(record)]() mutable {
      store(id, std::move(record));
      if (asFile) Recent::note(file);
      makeWindow(id, file, title.value_or(validUTF8(file.filename().string())), asFile);
      finish(id, std::nullopt);
    };
    if (edition().ownPages) return MainQueue::async(std::move(show));
    // The page comes from the companion's server: the open waits for it with every other that
    // needs it, and gives this thread back meanwhile.
    CompanionWait::shared().whenReady([show = std::move(show), finish, name](const CompanionReadiness& r) mutable {
      if (r.answers) MainQueue::async(std::move(show));
      else finish(std::nullopt, notShown(name, "can not be shown", r.problem));
    });
  });
}

void DocWindows::finishOpen(const std::string& path, const std::optional<std::string>& id,
                            const std::optional<std::string>& message) {
  auto it = opening_.find(path);
  if (it == opening_.end()) return;
  // The list is taken out and its entry erased before any callback runs: a callback that opens the
  // same path again then starts afresh instead of growing the list being walked.
  auto waiting = std::move(it->second);
  opening_.erase(it);
  for (auto& done : waiting)
    if (done) done(id, message);
}

void DocWindows::newDoc(double w, double h, std::optional<std::string> name) {
  MainQueue::async([this, w, h, name = std::move(name)] {
    // The number is used up even when a name is given: a drawing named "Plan" followed by an
    // unnamed one yields "Untitled-2".
    int number = ++untitled_;
    std::string id = newUUID();
    // A name of nothing but spaces and tabs counts as no name.
    bool blank = !name || name->find_first_not_of(" \t") == std::string::npos;
    std::string title = blank ? "Untitled-" + std::to_string(number) : *name;
    store(id, {{"ok", true}, {"id", id}, {"kind", "new"}, {"name", title}, {"w", w}, {"h", h},
               {"path", ""}, {"folder", ""}});
    if (settings().noWindow()) {
      log("test: new drawing " + id);
      return;
    }
    // A slash would split the made-up path, and the window's name is its last component: "A/B"
    // becomes "/A-B", not "/A/B", which would show as "B". The title itself keeps its slash.
    makeWindow(id, fs::path("/" + replaceAll(title, "/", "-")), title, false);
  });
}

void DocWindows::newVector() {
  ++inFlight_;  // until the window is made or the alert shown, on the main thread
  if (edition().ownPages) {
    MainQueue::async([this] {
      --inFlight_;
      openVector();
    });
    return;
  }
  // Every AI Vector open that waits for the companion takes one place in its wait, and one alert
  // says when it does not start.
  if (vectorsWaiting_++ > 0) return;
  CompanionWait::shared().whenReady([this](const CompanionReadiness& r) {
    MainQueue::async([this, r] {
      // Taking the whole count at once settles the batch: three calls during one wait give `asked`
      // = 3, three off `inFlight_`, and three windows or a single alert. A call after the exchange
      // finds zero and starts a new wait.
      const int asked = vectorsWaiting_.exchange(0);
      inFlight_ -= asked;
      if (!r.answers) return alert(notShown("AI Vector", "can not open", r.problem));
      for (int i = 0; i < asked; ++i) openVector();
    });
  });
}

void DocWindows::openVector() {
  std::string id = newUUID();
  store(id, {{"ok", true}, {"id", id}, {"kind", "aivector"}, {"name", "AI Vector"}, {"path", ""}, {"folder", ""}});
  makeWindow(id, fs::path("/AI Vector"), "AI Vector", false);
}

// Null when the start window was activated last, or when the front document's window is hidden.
// The pointer refers into the map and holds until that window's entry is erased.
DocWin* DocWindows::keyFront() {
  if (front_) {
    auto it = wins_.find(*front_);
    if (it != wins_.end() && it->second.window->isVisible()) return &it->second;
  }
  return nullptr;
}

DocWin* DocWindows::win(const platform::WebWindow& window) {
  for (auto& [id, w] : wins_)
    if (w.window.get() == &window) return &w;
  return nullptr;
}

int DocWindows::dirtyCount() const {
  int n = 0;
  for (const auto& [id, w] : wins_) n += w.dirty ? 1 : 0;
  return n;
}

void DocWindows::tell(const std::string& cmd) {
  // The `window.DravoDoc &&` test makes the command do nothing while the page has not yet defined
  // its object.
  if (DocWin* w = keyFront()) w->window->webView().evaluate("window.DravoDoc && DravoDoc.menu('" + cmd + "')", [](auto) {});
}

void DocWindows::show(platform::WebWindow& window) {
  platform::UIHost::current()->activateSelf();
  window.present();
  // The front is set at once, without waiting for the window's activation handler. The window must
  // already be in `wins_`, which is why `makeWindow` adds it before calling this; an unknown
  // window leaves the front as it was.
  if (DocWin* w = win(window)) front_ = w->id;
  windowsChanged();
}

void DocWindows::arrangeInFront() {
  // Taken before the loop, because presenting the others may activate them and change `front_`;
  // showing this one last restores it.
  DocWin* front = keyFront();
  for (auto& [id, w] : wins_)
    if (&w != front && w.window->isVisible()) w.window->present();
  if (front) show(*front->window);
}

void DocWindows::bringForward(const std::string& id) {
  if (id.empty()) {
    // `showStart` would create a missing start window, so it is called only when one exists.
    if (startWin_) showStart();
    return;
  }
  auto it = wins_.find(id);
  if (it != wins_.end()) show(*it->second.window);
}

std::vector<OpenWindow> DocWindows::openWindows() {
  const DocWin* front = keyFront();
  std::vector<const DocWin*> made;
  for (const auto& [id, w] : wins_) made.push_back(&w);
  // The map is ordered by id, which is a random UUID, so the order of making has to come from the
  // `made` counter.
  std::sort(made.begin(), made.end(), [](const DocWin* a, const DocWin* b) { return a->made < b->made; });
  std::vector<OpenWindow> open;
  for (const DocWin* w : made) open.push_back({w->id, w->title, w->url, w == front});
  if (startWin_) open.push_back({"", kStartTitle, {}, !front});
  return open;
}

void DocWindows::alert(const std::string& text) {
  platform::UIHost::current()->activateSelf();
  Dialogs::runAlert({edition().name, text, {}});
}

}  // namespace vd::files
