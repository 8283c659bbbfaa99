// Dialogs and tickets.
//
// The document page cannot show a file panel or wait for one, and several of its requests take
// longer than an HTTP exchange should. Every such request gets a ticket at once; the work runs on
// the main thread (panels) or a background queue, may report progress and a stage under its
// ticket, and finally stores a result record there. The page polls GET /result until the record
// says "done"; a finished result is handed out once.
//
// Dialogs also runs every open and save panel and every alert of the program (Present.cpp, Panels.cpp), remembers
// the folder of the last chosen file ("lastDir" in the user defaults, LastDir.cpp) and reads files
// into document records (Load.cpp); the kinds of file it offers are in Kinds.cpp.
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "common/Queues.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/WebWindow.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class Dialogs {
 public:
  // The one instance, made on first use and kept for the whole run.
  static Dialogs& shared();

  // Picture extensions, in the order the panels offer them.
  static const std::vector<std::string>& IMAGES();
  // Every extension the open panel offers by default.
  static const std::vector<std::string>& KINDS();

  // --- Ticket tables (any thread) ---

  // A new ticket (a random UUID), already pending.
  std::string ticket();
  // Progress (0 to 1) and, when given, the stage text of a running ticket.
  void step(const std::string& ticket, double progress, const std::optional<std::string>& stage);
  // Stores the result; the ticket stops pending and loses its progress and stage in the same step.
  void finish(const std::string& ticket, Json result);
  // The answer of GET /result: the stored result (handed out once), the still-running record,
  // or the unknown-ticket record.
  Json result(const std::string& ticket);
  // The result of a panel the user cancelled.
  static Json cancelled();
  // The result of a panel that could not be shown (no display).
  static Json noPanel();

  // --- Panels ---

  // Runs `body` later on the main thread as a dialog: this program comes to the front while it
  // runs; with `giveBack` the focus then goes back to where the user came from.
  void present(bool giveBack, Task body);
  // A modal alert, and an alert attached to `window` (`answered` runs once with the answer).
  // Each counts as a dialog showing until it is answered: its nested loop keeps the program's
  // timers running, and the idle quit must not end the program under it.
  static platform::AlertAnswer runAlert(const platform::AlertRequest& request);
  static void beginSheet(platform::WebWindow& window, const platform::AlertRequest& request,
                         std::function<void(platform::AlertAnswer)> answered);
  // The extensions that name a file type, in order.
  static std::vector<std::string> types(const std::vector<std::string>& exts);
  // Main thread: the open panel for one file of the kinds (all of KINDS when empty).
  static std::optional<std::filesystem::path> pick(const std::vector<std::string>& kinds,
                                                   const std::string& prompt);
  // Starts an open and returns its ticket at once. With `window` the chosen file opens in its
  // own document window; without, the file's record becomes the result.
  std::string openFile(const std::vector<std::string>& kinds, const std::string& prompt, bool window = false);
  // Starts a save of `data` and returns its ticket at once. `path` is the document's current
  // file, `folder` a preferred start folder.
  std::string saveFile(const std::string& name, const std::string& ext, std::string data,
                       const std::string& prompt, const std::optional<std::string>& path,
                       const std::optional<std::string>& folder);
  // The place a save panel's choice is written to: `chosen`, with "." and `ext` appended when
  // its own extension (any case) is another one.
  static std::filesystem::path withExtension(const std::filesystem::path& chosen, const std::string& ext);

  // The folder of the last file chosen in a panel; kept across runs.
  static std::optional<std::filesystem::path> lastDir();
  static void setLastDir(const std::optional<std::filesystem::path>& folder);

  // --- Loading (Load.cpp) ---

  // Reads one file into a document record, or the failure record with a sentence for the user.
  // Blocking: run it on a background queue.
  static Json load(const std::filesystem::path& file);

  // --- Document windows ---

  // Called with the new (or already open) window's document id, or with the failure message.
  using WindowDone = std::function<void(std::optional<std::string> id, std::optional<std::string> message)>;
  // Opens a file in its own document window (main thread) and calls `done` on the main thread.
  using WindowOpener = std::function<void(const std::filesystem::path& file, WindowDone done)>;
  void setWindowOpener(WindowOpener opener);

  // --- Activity, read by the idle quit ---

  // Number of dialogs showing now.
  int openCount() const { return open_.load(); }
  Clock::TimePoint lastUse() const { return lastUse_.load(); }
  void touch() { lastUse_.store(Clock::current().now()); }

 private:
  Dialogs();
  void chosen(const std::string& ticket, const std::filesystem::path& file, bool window);
  void write(const std::string& ticket, const std::filesystem::path& file,
             const std::shared_ptr<const std::string>& data);
  bool granted(const std::string& path);

  std::mutex lock_;
  std::map<std::string, Json> results_;
  std::set<std::string> pending_;
  std::map<std::string, double> progress_;
  std::map<std::string, std::string> stage_;
  std::set<std::string> granted_;
  WindowOpener windowOpener_;
  std::atomic<int> open_{0};
  std::atomic<Clock::TimePoint> lastUse_;
};

}  // namespace vd::files
