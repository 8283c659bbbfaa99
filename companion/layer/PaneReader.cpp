// Finding PowerPoint's slide editor in its Accessibility tree and reading it.
#include "companion/layer/PaneReader.h"

#include "common/Text.h"
#include "companion/powerpoint/AXAccess.h"
#include "companion/powerpoint/PPT.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>

namespace vd::companion {

namespace ax = platform::ax;
using platform::AXElement;
using platform::AXElementList;
using platform::AXElementRef;

namespace {

constexpr std::string_view kEditorLabel = "Slide Editor";
// The walk looks at elements down to 14 levels below the window.
constexpr int kDeepestParent = 13;

template <class T>
std::optional<T> as(std::optional<platform::AXValue> value) {
  if (value && std::holds_alternative<T>(*value)) return std::get<T>(std::move(*value));
  return std::nullopt;
}

}  // namespace

PaneReader::PaneReader(Sources sources) : sources_(std::move(sources)) {}

PaneReader& PaneReader::shared() {
  static auto* reader = new PaneReader(Sources{
      [] { return platform::services().accessibility; },
      [] { return AXAccess::trusted(); },
      []() -> std::optional<int32_t> {
        auto app = PPT::running();
        return app ? std::optional(app->pid) : std::nullopt;
      },
  });
  return *reader;
}

void PaneReader::forget() {
  app_ = win_ = scroll_ = layout_ = nullptr;
  bars_.clear();
}

std::optional<PaneState> PaneReader::read(std::optional<Rect> near) {
  const std::optional<int32_t> pid = sources_.trusted() ? sources_.powerPointPid() : std::nullopt;
  if (!pid) {
    forget();
    return std::nullopt;
  }
  if (*pid != pid_) {
    forget();
    pid_ = *pid;
  }
  if (auto state = current(); state && (!near || close(state->window, *near))) return state;

  const Clock::TimePoint now = Clock::current().now();
  if (lastFind_ && now - *lastFind_ <= secs(kSearchInterval)) return std::nullopt;
  lastFind_ = now;
  forget();
  search(near);
  return current();
}

void PaneReader::search(std::optional<Rect> near) {
  ax_ = sources_.accessibility();
  app_ = ax_->application(pid_);
  if (!app_) return;
  ax_->setMessagingTimeout(*app_, kTimeout);

  AXElementList windows = as<AXElementList>(ax_->copyAttribute(*app_, ax::windows)).value_or(AXElementList{});
  if (auto focused = as<AXElementRef>(ax_->copyAttribute(*app_, ax::focusedWindow)); focused && *focused) {
    std::erase_if(windows, [&](const AXElementRef& w) { return w && w->sameAs(**focused); });
    windows.insert(windows.begin(), *focused);
  }
  if (near) {
    std::stable_partition(windows.begin(), windows.end(), [&](const AXElementRef& w) {
      auto f = w ? frame(*w) : std::nullopt;
      return f && close(*f, *near);
    });
  }
  for (const AXElementRef& window : windows) {
    if (!window) continue;
    std::optional<Candidate> best;
    std::optional<Editor> found = editor(window, 0, best);
    if (!found && best) found = best->editor;
    if (found) {
      cache(window, *found);
      return;
    }
  }
}

// Depth first; the first "Slide Editor" canvas ends the walk, else the largest pane seen wins.
std::optional<PaneReader::Editor> PaneReader::editor(const AXElementRef& element, int depth,
                                                     std::optional<Candidate>& best) {
  const bool isPane = hasRole(*element, ax::scrollArea);
  if (!isPane && depth > kDeepestParent) return std::nullopt;
  const AXElementList kids = children(*element);
  if (isPane) {
    bool frameRead = false;
    std::optional<Rect> paneFrame;
    for (const AXElementRef& child : kids) {
      if (!child || !hasRole(*child, ax::layoutArea)) continue;
      if (startsWith(string(*child, ax::description).value_or(""), kEditorLabel))
        return Editor{element, child};
      if (!frameRead) {
        paneFrame = frame(*element);
        frameRead = true;
      }
      if (!paneFrame) continue;
      const double area = paneFrame->width * paneFrame->height;
      if (!best || area > best->area) best = Candidate{{element, child}, area};
    }
  }
  if (depth <= kDeepestParent) {
    for (const AXElementRef& child : kids)
      if (child)
        if (auto match = editor(child, depth + 1, best)) return match;
  }
  return std::nullopt;
}

void PaneReader::cache(const AXElementRef& window, const Editor& found) {
  win_ = window;
  scroll_ = found.scroll;
  layout_ = found.layout;
  for (const AXElementRef& child : children(*scroll_))
    if (child && hasRole(*child, ax::scrollBar)) bars_.push_back(child);
  for (const AXElementRef& element : {win_, scroll_, layout_}) ax_->setMessagingTimeout(*element, kTimeout);
  for (const AXElementRef& bar : bars_) ax_->setMessagingTimeout(*bar, kTimeout);
}

std::optional<PaneState> PaneReader::current() {
  if (!scroll_ || !layout_ || !win_) return std::nullopt;
  auto pane = frame(*scroll_);
  auto content = frame(*layout_);
  auto window = frame(*win_);
  if (!pane || !content || !window) return std::nullopt;
  if (!(pane->width > 20 && pane->height > 20 && content->width > 0 && content->height > 0))
    return std::nullopt;
  PaneState state{*pane, *content, {}, string(*layout_, ax::description).value_or(""), *window};
  for (const AXElementRef& bar : bars_)
    if (auto f = frame(*bar)) state.bars.push_back(*f);
  return state;
}

std::optional<Rect> PaneReader::frame(const AXElement& element) {
  auto origin = as<Point>(ax_->copyAttribute(element, ax::position));
  if (!origin) return std::nullopt;
  auto size = as<Size>(ax_->copyAttribute(element, ax::size));
  if (!size) return std::nullopt;
  return Rect::of(*origin, *size);
}

std::optional<std::string> PaneReader::string(const AXElement& element, std::string_view name) {
  return as<std::string>(ax_->copyAttribute(element, name));
}

std::optional<double> PaneReader::number(const AXElement& element, std::string_view name) {
  return as<double>(ax_->copyAttribute(element, name));
}

AXElementList PaneReader::children(const AXElement& element) {
  return as<AXElementList>(ax_->copyAttribute(element, ax::children)).value_or(AXElementList{});
}

bool PaneReader::hasRole(const AXElement& element, std::string_view role) {
  return string(element, ax::role) == role;
}

bool PaneReader::close(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) < 6 && std::abs(a.y - b.y) < 6 && std::abs(a.width - b.width) < 12 &&
         std::abs(a.height - b.height) < 12;
}

}  // namespace vd::companion
