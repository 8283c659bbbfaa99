// The companion's application delegate: the launch sequence, the links of the "qivdra" scheme,
// drawing sessions, the ribbon helper install, and the wait for PowerPoint at quit. Everything
// here runs on the main thread; the work that waits for PowerPoint runs on global queues, and
// drawing sessions are prepared on the draw queue.
#pragma once

#include "common/MainQueue.h"
#include "common/Queues.h"
#include "common/Resources.h"
#include "companion/DelegateHooks.h"
#include "companion/links/LinkRouter.h"
#include "companion/Menus.h"
#include "companion/server/Server.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vd::companion {

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  AppDelegate(std::shared_ptr<DelegateHooks> hooks, Bundle bundle);

  // Feeds a link to the delegate while it exists (set at launch; the test route uses it).
  static inline std::function<void(const std::string&)> link;
  // Shows the drawing window (set at launch; the window route uses it).
  static inline std::function<void()> showDrawWindow;

  // The launch sequence; queued links are handled at its end.
  void applicationDidFinishLaunching();
  // A second start without a link: shows the status window. Answers false.
  bool applicationShouldHandleReopen();
  // While the drawing layer is open, gives the add-in up to 4 s to show hidden shapes again.
  void applicationWillTerminate();
  // Ends the companion: stops taking links, applicationWillTerminate, then the main loop stops
  // once the links read before are handled.
  void terminate();
  // The idle rule's quit: stops taking links, then tests again behind the links read until
  // then; one of them holds the quit off (and links are taken again), else it terminates.
  void quitWhenIdle();

  // A link as delivered (the stand-in for the 'GURL' event's direct parameter): handled at
  // once after launch, queued before; nothing when there is no text.
  void openURL(const std::optional<std::string>& text);
  void handle(const std::string& text);
  void perform(const LinkAction& action);

  void showStatus();
  // A drawing session: prepared on the draw queue ("dravo.draw"), one at a time in the order of
  // their links; it opens the drawing layer, or steers the open one, or shows a notice saying why
  // it could not. Counted as work for the idle rule until it is handed to the layer.
  void startDrawing(bool edit, const std::string& geom, const std::string& tool);
  // The status window's buttons: PowerPoint to the front, then a new drawing or an edit of the
  // selected shapes.
  void drawNow();
  void editNow();
  // Installs the ribbon helper into PowerPoint's scripts folder when it is missing or differs.
  void ensureSetup();
  // Opens the side-panel page in the user's browser.
  void openPanelPage();

  bool launched() const { return launched_; }
  const std::vector<Menu>& menus() const { return menus_; }
  DispatchQueue& drawQueue() { return drawQueue_; }

  // Asks the add-in to show shapes an interrupted edit left hidden and logs how many it showed.
  // Runs off the main thread (launch sends it to a global queue).
  static void launchUnhide();

 private:
  // The session's steps, on the draw queue.
  static void prepare(bool edit, const std::string& geom, const std::string& tool);
  // Logs why no layer opens and shows it as a notice.
  static void notice(const std::string& text);

  std::shared_ptr<DelegateHooks> hooks_;
  Bundle bundle_;
  std::vector<Menu> menus_;
  std::unique_ptr<Server> server_;  // the side-panel server, created at launch
  std::optional<TimerId> idleTimer_;
  bool launched_ = false;
  bool idleQuitting_ = false;
  std::vector<std::string> queued_;
  SerialQueue drawQueue_{"dravo.draw"};
};

}  // namespace vd::companion
