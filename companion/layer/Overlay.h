// The drawing layer over PowerPoint's slide: a clear panel over the whole screen that holds the
// slide, with a web view showing the drawing page (overlay.html from the companion's own server).
// The page draws at the slide's rectangle; outside its mouse regions clicks fall through the
// panel to PowerPoint. The layer keeps the slide's rectangle on PowerPoint's slide while the user
// zooms and scrolls (the following, OverlayFollow.cpp), talks with its page (OverlayPage.cpp) and
// closes itself on every failure of the page.
//
// One layer serves the whole process (shared); the companion installs it once, tests install a
// layer with fake seams or a stand-in for the whole layer. Every field and operation belongs to
// the main thread, except command(), which must not run there: it waits for the page, which
// answers through the main thread.
//
// On Linux the panel is the window host's floating web window; clicks pass through it by its
// input shape, set whenever the page's regions change (X11's implicit grab keeps a drag whole).
// Application activations, terminations and the global mouse monitor never fire here (see
// platform/SystemEvents.h), so there is no front application to ask and frontOK() holds.
//
// Coordinates: global top-left coordinates are points from the first screen's top-left corner, y
// growing down (Geom's and PaneState's); screen and panel frames are bottom-left (y up);
// H0, the first screen's top edge, converts between them. Layer coordinates are global top-left
// ones minus `origin`, the layer screen's top-left corner: the page's own pixel coordinates.
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "common/MainQueue.h"
#include "common/Rect.h"
#include "companion/layer/Geom.h"
#include "companion/layer/PaneState.h"
#include "platform/SystemEvents.h"
#include "platform/ui/WebWindow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::companion {

class PaneReader;

class Overlay : public std::enable_shared_from_this<Overlay> {
 public:
  // What the layer needs of the system besides the installed platform services (screens,
  // workspace, PowerPoint, Accessibility trust) and the main queue.
  struct Seams {
    // Makes the layer's panel: a floating web window of the window host.
    std::function<std::shared_ptr<platform::WebWindow>(const platform::WebWindowOptions&)> makePanel;
    // Activations, terminations and the global mouse monitor.
    std::shared_ptr<platform::SystemEvents> events;
    // The pane reader the following reads PowerPoint's editing pane with.
    std::function<PaneReader&()> paneReader;
  };
  // The installed window host's panels, quiet system events and the companion's pane reader.
  static Seams defaultSeams();

  explicit Overlay(Seams seams = defaultSeams());
  virtual ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // The installed layer; the first use without one installs a layer on the default seams.
  static Overlay& shared();
  // Installs `layer` for the whole process; every installed layer lives as long as the process,
  // so a caller's reference never dangles.
  static void install(std::shared_ptr<Overlay> layer);

  // ---- the layer window (OverlayWindow.cpp, OverlayOpen.cpp) ----

  // Whether the layer is open now: `panel` is set. Any thread: off the main thread it reads
  // the value as the main thread last set it.
  virtual bool isOpen() const;
  // Opens the layer over `geom`'s slide (replacing an open one silently). With a pane the slide
  // is lined up in it and the layer follows PowerPoint through Accessibility.
  void open(const Geom& geom, const std::optional<PaneState>& pane, bool edit, const std::string& replace,
            const std::string& tool, bool fitted);
  // Closes the layer; with `activate` PowerPoint is brought to the front afterwards when it or
  // the layer was in front just before.
  virtual void close(bool activate);
  // The user abandons the drawing: the add-in shows shapes hidden for an edit again, then the
  // layer closes. A cancel already under way for this opening is not repeated.
  void cancel();
  // Hides the panel around placing (true) and shows it again (false).
  virtual void suspend(bool hidden);
  // Raises the panel and gives it the keyboard focus, unless it is hidden for placing.
  void bringToFront();
  // Takes a geometry text as the add-in measures it.
  void realign(const std::string& text);
  // (Re)starts the 15 s start watchdog.
  void armWatchdog();
  // Drops the panel, its page and every watcher without a log line or an idle check.
  void teardown();
  // No front application, this one, or PowerPoint in front.
  bool frontOK() const;
  // Number text of the page's address and the log: "0" for non-finite values, whole numbers
  // without decimals, others with two ("12.50").
  static std::string num(double value);
  // Percent-encodes everything but ASCII letters, digits and "-._~".
  static std::string enc(std::string_view text);
  // Installs the observers, the tick timer, the watchdog and the key and mouse monitors.
  void watch();
  // A load of the page failed (either navigation failure).
  void failed(const platform::WebView* view, const std::string& error);
  // The navigation policy of `view`.
  platform::NavigationPolicy decidePolicy(const platform::WebView* view, const platform::Navigation& navigation);
  // The page's web process ended.
  void processTerminated(const platform::WebView* view);
  // The key handler: Command-W and Command-"." cancel; answers whether it consumed the key.
  bool keyDown(const platform::KeyPress& key);
  // The observer of terminated applications: PowerPoint quitting closes the layer.
  void applicationTerminated(const std::string& bundleID);
  // Sets the panel's input shape (and, where clear parts paint black, its shape) from
  // `gotRegions`, `captureAll` and `regions`.
  void applyRegions();

  // ---- the page protocol (OverlayPage.cpp) ----

  // Runs `text`, which must be the JSON text of one command object, in the page and waits at
  // most `timeout` seconds (clamped to 0...60) for its answer text. Refused on the main thread;
  // nothing when the text is no object, without a web view, or when the page did not answer.
  virtual std::optional<std::string> command(const std::string& text, double timeout);
  // Sends one command object to a ready page without waiting.
  void tell(const Json& object);
  // Sends the geometry to a ready page when its text changed since it was last sent.
  void push();
  // One script message of `view` on the handler "dravo".
  void message(const platform::WebView* view, const Json& body);

  // ---- following PowerPoint's view (OverlayFollow.cpp) ----

  // The 1/60 s tick while the layer is open.
  void tick();
  // Reads the editing pane through Accessibility (Accessibility mode).
  void follow();
  // Applies a pane read.
  void update(const PaneState& state);
  // A read found no pane.
  void lost();
  // Asks the add-in to measure the slide.
  void remeasure();
  // Takes a measured geometry.
  void measured(const Geom& m);
  // Switches to Accessibility once it is allowed (add-in mode).
  void upgrade();
  // Looks at PowerPoint's window every 0.5 s (add-in mode).
  void watchWindow();
  // An application came to the front.
  void frontChanged();
  // The global mouse monitor's handler.
  void mouseActed();

  // ---- state (main thread only), in the order the layer keeps it ----

  std::shared_ptr<platform::WebWindow> panel;  // the layer is open exactly while this is set
  std::atomic<bool> panelSet{false};           // whether `panel` is set, for other threads
  platform::WebView* web = nullptr;            // the panel's view; messages of any other are ignored
  std::string sid;                             // this opening's id: 8 lower-case hexadecimal digits
  bool ready = false;        // the page reported "ready" since it was last loaded
  bool gotRegions = false;   // the page reported its mouse regions since it was last loaded
  std::vector<Rect> regions;  // the page's mouse regions, layer coordinates
  bool captureAll = false;   // the page asked for every mouse event
  bool suspended = false;    // hidden around placing
  int reloads = 0;           // crashes of the page's web process since the layer opened
  std::optional<TimerId> watchdog;  // the 15 s start watchdog
  std::optional<TimerId> poll;      // the 1/60 s timer that drives tick()
  std::vector<platform::SystemEvents::Token> observers;  // activation and termination observers
  bool keyMonitor = false;                               // the key handler is on the panel
  std::optional<platform::SystemEvents::Token> mouseMonitor;
  std::optional<Geom> geom;  // the slide geometry the layer shows
  bool host = false;         // following the pane through Accessibility (else the add-in)
  std::optional<PaneState> pane;  // the editing pane as last read
  int64_t layerSlide = 0;    // the slide id the layer was opened on
  bool otherSlide = false;   // PowerPoint shows another slide than layerSlide
  Point origin{0, 0};        // top-left corner of the layer's screen, global top-left coordinates
  bool axBusy = false;       // a pane read is under way
  std::string sentGeom;      // the JSON text of the last "geom" command sent
  std::optional<Clock::TimePoint> remeasureAt;  // when the next add-in measurement is due
  bool measuring = false;    // an add-in measurement is in flight
  std::optional<Rect> lastWin;  // PowerPoint's window bounds when last looked at
  std::optional<Clock::TimePoint> lastWinCheck;  // when they were looked at; none: the distant past
  std::optional<Clock::TimePoint> lostSince;     // since when the editing pane cannot be found
  Clock::TimePoint lastTrustCheck;  // when the Accessibility permission was last tested
  bool zoomNoted = false;           // the page was told that PowerPoint's zoom changed
  Clock::TimePoint lastMeasure;     // when the geometry was last measured

  // Counts openings. Work that comes back later (a deferred close, a pane read, a measurement)
  // carries the opening it was started for and is dropped when current(opening) fails.
  uint64_t opening = 0;
  bool current(uint64_t forOpening) const { return panel && opening == forOpening; }

  static constexpr double kWatchdogSeconds = 15;
  static constexpr double kTickSeconds = 1.0 / 60;
  static constexpr int kMaxReloads = 3;
  static constexpr double kUnhideTimeout = 15;
  static constexpr size_t kLogCut = 500;
  static constexpr size_t kMaxRegions = 1000;

 protected:
  Seams seams_;

 private:
  // Closes the layer of `forOpening` on the next turn of the main queue, if it is still open
  // then; so no close meant for one opening ever closes the next, and none runs inside a
  // callback of the view it destroys.
  void closeLater(uint64_t forOpening, bool activate);
  // A failure closes the layer: logs `why`, lets the add-in show shapes hidden for an edit again
  // and closes the layer on the next turn.
  void giveUp(const std::string& why);

  uint64_t cancelling_ = 0;        // the opening whose cancel is under way (0: none)
  bool opaqueNoted_ = false;       // logged once that the layer cannot be clear here
};

// The layer of a process that shows no layer: never open, every call does nothing.
class ClosedOverlay final : public Overlay {
 public:
  bool isOpen() const override { return false; }
  void close(bool) override {}
  void suspend(bool) override {}
  std::optional<std::string> command(const std::string&, double) override { return std::nullopt; }
};

}  // namespace vd::companion
