// Reads PowerPoint's slide editor through Accessibility and scrolls it.
//
// The reader finds the editing pane (a scroll area), the canvas in it (a layout area whose
// description begins with "Slide Editor"), the pane's scroll bars and their window in
// PowerPoint's tree, caches those elements while PowerPoint's process stays the same, and turns
// them into a PaneState. A search walks much of the tree, one cross-process call per attribute,
// so it runs at most once in any 0.25 s; reads between searches cost only a few frames.
//
// Every operation runs on `queue()` ("dravo.ax"), and the reader's fields are touched only there:
// the layer's following uses it asynchronously, session preparation and placing synchronously.
// `scroll` and `refresh` sleep on the queue (through the Clock), which delays later reads.
#pragma once

#include "common/Clock.h"
#include "common/Rect.h"
#include "common/Queues.h"
#include "companion/layer/PaneState.h"
#include "platform/Accessibility.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vd::companion {

class PaneReader {
 public:
  // What the reader needs to know of the system and of PowerPoint.
  struct Sources {
    // The Accessibility interface to search with; the elements a search finds are used with it.
    std::function<std::shared_ptr<platform::Accessibility>()> accessibility;
    // Whether the system lets the companion use Accessibility (asked on every read).
    std::function<bool()> trusted;
    // PowerPoint's process id while it runs.
    std::function<std::optional<int32_t>()> powerPointPid;
  };

  explicit PaneReader(Sources sources);
  PaneReader(const PaneReader&) = delete;
  PaneReader& operator=(const PaneReader&) = delete;

  // The companion's reader, made on first use and kept for the life of the process: it reads
  // through the installed platform services and the PowerPoint bridge.
  static PaneReader& shared();

  DispatchQueue& queue() { return queue_; }

  // The pane as it is now, or nothing. `near` is where the caller expects PowerPoint's document
  // window: a cached pane in a window far from it makes the reader search again.
  std::optional<PaneState> read(std::optional<Rect> near);

  // Scrolls the pane so that the content's top-left corner comes to `contentTo`, assuming a
  // content of size `doc` (the current content's size when none is given). True when at least
  // one scroll bar value was written.
  bool scroll(Point contentTo, std::optional<Size> doc);

  // Scrolls back to a state saved earlier, but only when the pane and the content's size are
  // unchanged and the content has moved.
  void restore(const PaneState& saved);

  // Nudges every cached scroll bar and puts it back, so that PowerPoint renews its tree after its
  // view changed elsewhere.
  void refresh();

  // Drops the cached elements.
  void forget();

  // The state built from the cached elements, without searching.
  std::optional<PaneState> current();

  static constexpr double kTimeout = 0.25;         // messaging time-out of every element, seconds
  static constexpr double kSearchInterval = 0.25;  // least time between two searches, seconds

 private:
  struct Editor {
    platform::AXElementRef scroll;
    platform::AXElementRef layout;
  };
  struct Candidate {
    Editor editor;
    double area = 0;
  };

  void search(std::optional<Rect> near);
  std::optional<Editor> editor(const platform::AXElementRef& element, int depth,
                               std::optional<Candidate>& best);
  void cache(const platform::AXElementRef& window, const Editor& found);
  bool scrollBar(const platform::AXElement& bar, const PaneState& state, Point contentTo,
                 Size assumed);

  std::optional<Rect> frame(const platform::AXElement& element);
  std::optional<std::string> string(const platform::AXElement& element, std::string_view name);
  std::optional<double> number(const platform::AXElement& element, std::string_view name);
  platform::AXElementList children(const platform::AXElement& element);
  bool hasRole(const platform::AXElement& element, std::string_view role);
  static bool close(const Rect& a, const Rect& b);

  Sources sources_;
  std::shared_ptr<platform::Accessibility> ax_;  // the interface of the cached elements
  int32_t pid_ = 0;
  platform::AXElementRef app_;
  platform::AXElementRef win_;
  platform::AXElementRef scroll_;
  platform::AXElementRef layout_;
  platform::AXElementList bars_;
  std::optional<Clock::TimePoint> lastFind_;  // none: the distant past
  // Last, so that its worker stops before the fields it uses go away.
  SerialQueue queue_{"dravo.ax"};
};

}  // namespace vd::companion
