// The document windows: one window per open document, its web view showing the editor page
// doc.html?id=<document id>, and the document records behind them that the page reads (GET /doc).
//
// The page reports to the program on the script-message handler "qivfiles" ("dirty", "saved",
// "close", "log"); the program calls the page's DravoDoc functions. Messages are taken only
// while the view shows a page of the pages' own origin, and the view never navigates its main
// frame off that origin.
//
// On Linux the window seam has no key-window query and no represented file; the edited mark is a
// "*" before the title. keyFront is the document window activated or brought forward last. The
// user's close button asks windowShouldClose.
//
// A new window cascades from the front one, away from the open ones, each taken where it was
// given until it has been active: only then has the window manager surely placed it (it may do
// so well after the window is shown), and from then on where it really is, which is where the
// user may have moved it.
//
// Everything runs on the main thread except `doc`, `testDocs`, `newDoc` and `newVector`, which
// any thread may call.
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "platform/ui/WebWindow.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vd::files {

struct CompanionReadiness;

struct DocWin {
  const std::string id;
  const std::shared_ptr<platform::WebWindow> window;
  std::filesystem::path url;  // the file shown; "/" + name for drawings without a file
  bool dirty = false;
  bool forceClose = false;
  // The page saved the document during the run: its record holds the file as it was opened, not
  // as `url` now holds it.
  bool saved = false;
  std::deque<Clock::TimePoint> reloads;  // after the page's process ended, within the last minute
  std::string title;                     // without the edited mark
  uint64_t made = 0;                     // the order the windows were made in
  std::optional<Rect> given;             // the frame the window was given when it was made
  bool placed = false;                   // it has been active: the window manager has placed it
};

// The title of the Korvel edition's start window.
inline constexpr const char* kStartTitle = "Velk Dravo Korvel";

// An open window as the windows menu lists it.
struct OpenWindow {
  std::string id;  // the document's; empty for the start window
  std::string title;
  std::filesystem::path file;  // as DocWin::url
  bool front = false;
};

class DocWindows {
 public:
  static DocWindows& shared();

  // Called with the document id, or with the failure message.
  using Done = std::function<void(std::optional<std::string> id, std::optional<std::string> message)>;

  // Opens a file in its own window, or brings forward the window that shows it; an open of a
  // file already being loaded joins that load. Files are named by the path the system resolves
  // (links followed). `extra` keys go into the record (and make a new window every time).
  // `quiet` shows no alert on failure. The record is stored with the window: an open that fails
  // keeps nothing.
  void open(const std::filesystem::path& url, bool quiet, std::optional<Json> extra, Done done);
  // A new empty drawing and its window (later, on the main thread).
  void newDoc(double w, double h, std::optional<std::string> name);
  // A new AI Vector drawing and its window, once the companion answers in the standard edition.
  void newVector();
  void makeWindow(const std::string& id, const std::filesystem::path& url, std::optional<std::string> title,
                  bool file = true);

  // The record of document `id`, shared, not copied: it may hold pages of SVG.
  std::shared_ptr<const Json> doc(const std::string& id);
  // {"id", "kind", "name"} of every open document record.
  Json testDocs();

  // Any document window open (main thread).
  bool hasWindows() const { return !wins_.empty(); }
  // Opens and new AI Vector windows started and not yet shown or failed: a file still loading,
  // or the wait for the companion (any thread).
  int opening() const { return inFlight_.load(); }

  DocWin* keyFront();
  DocWin* win(const platform::WebWindow& window);
  int dirtyCount() const;
  // A menu command for the front page.
  void tell(const std::string& cmd);
  void show(platform::WebWindow& window);
  // Brings every document window forward; the one in front stays in front.
  void arrangeInFront();
  // Brings the window of document `id` forward, or the start window for an empty id.
  void bringForward(const std::string& id);
  // The document windows in the order they were made, then the start window; the one the menu
  // commands go to is in front, else the start window.
  std::vector<OpenWindow> openWindows();
  // Called whenever a window opens or closes, is retitled or comes to the front.
  void setWindowsChanged(std::function<void()> changed) { windowsChanged_ = std::move(changed); }
  void alert(const std::string& text);
  void showStart();
  void closeStart();
  // From the quit until the end of the process; tests that quit put it back.
  void setQuitting(bool quitting = true) { quitting_ = quitting; }

  // The page's message on "qivfiles" from the view of document `id`.
  void received(const std::string& viewId, const Json& body);
  // True when the window may close now; false when the save question was put to the user.
  bool windowShouldClose(DocWin& w);
  void windowWillClose(const std::string& id);
  // The page of document `id` ended with its web process. What it held is gone: a window with
  // unsaved changes says so on a sheet and drops its edited mark; the page is loaded again (a few
  // times a minute at most), from the file as last saved when the page saved it during the run.
  void processTerminated(const std::string& id);
  void loadFailed(const std::string& id, const std::string& error);

 private:
  DocWindows() = default;
  void store(const std::string& id, Json record);
  void finishOpen(const std::string& path, const std::optional<std::string>& id,
                  const std::optional<std::string>& message);
  void startClosed();
  void openVector();
  // Counts a reload of a window's page; false when it has had its share for the minute.
  static bool mayReload(std::deque<Clock::TimePoint>& reloads);
  // Runs `then` on the main thread once the pages' server answers or is known not to, starting
  // the companion first when it serves the pages and has gone.
  static void whenServed(std::function<void(const CompanionReadiness&)> then);
  // Reloads the page once its server answers; with `onlyIfRestarted`, only when the companion had
  // to be started.
  void reloadWhenServed(const std::string& id, bool onlyIfRestarted);
  void windowsChanged() {
    if (windowsChanged_) windowsChanged_();
  }
  // The start window's page ended with its web process.
  void startPageStopped(const platform::WebWindow* window);

  std::mutex lock_;
  std::map<std::string, std::shared_ptr<const Json>> docs_;
  std::map<std::string, DocWin> wins_;
  std::map<std::string, std::vector<Done>> opening_;  // path being loaded -> who waits
  std::optional<std::string> front_;
  std::atomic<int> untitled_{0};
  std::atomic<int> inFlight_{0};
  std::atomic<int> vectorsWaiting_{0};  // AI Vector opens waiting for the companion
  std::shared_ptr<platform::WebWindow> startWin_;
  std::deque<Clock::TimePoint> startReloads_;  // the start window's, as DocWin::reloads
  bool quitting_ = false;
  uint64_t made_ = 0;
  std::function<void()> windowsChanged_;
};

// The message of a document or AI Vector window that cannot be shown because the companion,
// which serves its page, did not start: `verb` says what the window cannot do, `problem` why.
std::string notShown(const std::string& name, const std::string& verb, const std::string& problem);

// The origin ("http://host:port") of an address; empty when it has none.
std::string originOf(const std::string& url);

}  // namespace vd::files
