// The application delegate: finishes the start that main began (activation policy, links, the
// server, the 20-second timer), opens what the program is given (files, links, a reopen), runs
// the open panels of the menu commands and puts the quit question when drawings are unsaved.
//
// On Linux links and files come as arguments of a start: main hands this start's own to the
// delegate once launching is done; later starts forward theirs over the per-user link socket,
// which the delegate listens on (acceptLinks) and closes before the program ends, so that no link
// is taken by a program on its way out.
//
// Main thread only.
#pragma once

#include "common/Clock.h"
#include "common/LinkQueue.h"
#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "document/app/IdleQuit.h"
#include "document/base/Settings.h"
#include "document/links/Links.h"
#include "document/server/Server.h"
#include "platform/ui/Activation.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vd::files {

class AppDelegate {
 public:
  // Copies a picture from a slide into a new window (slide and shape as the link gives them).
  using Trace = std::function<void(const std::string& slide, const std::string& shape)>;

  explicit AppDelegate(Trace trace = nullptr);
  ~AppDelegate();
  // The delegate of the program (set by the first one made), or null.
  static AppDelegate* shared();

  // Registers the link handler: links from later starts arrive from here on (`socket` empty:
  // this start has none).
  void applicationWillFinishLaunching(const std::filesystem::path& socket = {});
  // Activation policy, the server (a failure is logged and ends the program), then the timer;
  // the Korvel edition shows its start window 1.2 s later.
  void applicationDidFinishLaunching();
  // Standard edition: false. Korvel edition: true, after showing the start window when no
  // window is visible.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  // Files opened from outside, in order; a file already open comes to the front.
  void open(const std::vector<std::filesystem::path>& files);
  // Whether to end now: with unsaved drawings the user is asked first.
  bool applicationShouldTerminate();
  // One link ("open", "vector", "trace").
  void openURL(std::string_view link);
  // One text of a start: a link, a file URL, or the empty text for a reopen. `done` runs once
  // it is handled (a file: opened or failed).
  void received(std::string_view text, std::function<void()> done = nullptr);

  // The open panel of the menu commands and links: any drawing, or with `images` a picture to
  // trace; the chosen file opens in its own window. With the test switch QIV_FILES_TEST the
  // switch's file is opened without a panel.
  static void pickAndOpen(bool images);

  // The terminate path: asks applicationShouldTerminate, then stops taking links and ends;
  // false when the user kept the program running.
  bool terminate();
  // Ends the program without a question (the system asked, by SIGTERM or SIGINT): links stop,
  // engines and their scratch folders go, a download stops keeping its bytes, the main loop
  // ends; main then waits (bounded) for saves and resume records under way.
  void end();
  // One tick of the standard edition's idle timer: quits through the terminate path when the
  // idle rule says so and nothing arrived while links were being closed.
  void idleTick();

  // Links from later starts: starts or stops listening on the socket given at launch.
  void acceptLinks();
  void stopLinks();

  Server& server() { return server_; }
  Clock::TimePoint started() const { return started_; }
  // The idle rule's probes (the program's own unless a test sets others).
  IdleProbes idleProbes;

 private:
  Arrivals arrivals();

  Server server_;
  Clock::TimePoint started_;
  Trace trace_;
  std::filesystem::path socket_;
  std::unique_ptr<LinkListener> links_;
  std::shared_ptr<LinkQueue> linkQueue_;  // the links links_ has read, one at a time
  std::optional<TimerId> timer_;
};

// The activation policy at start, before any document window is open: none at all in test runs
// without windows, in the Dock for the Korvel edition, out of it for the standard edition.
platform::ActivationPolicy launchPolicy(const Settings& s);

}  // namespace vd::files
