#include "companion/WindowPlacement.h"

#include "common/Text.h"

#include <algorithm>

namespace vd::companion {

namespace {

// A point on a screen's frame counts when it is on the left or bottom edge, not the right or
// top one, so a point on the border between two screens belongs to one of them.
bool holds(const Rect& r, Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

const platform::Screen* screenAt(const std::vector<platform::Screen>& screens, Point p) {
  for (const auto& screen : screens)
    if (holds(screen.frame, p)) return &screen;
  return nullptr;
}

}  // namespace

NoticeLayout noticeLayout(Size fitting, const std::vector<platform::Screen>& screens,
                          const std::optional<platform::Screen>& main, const std::optional<Point>& pointer) {
  const double width = fitting.width <= 200 ? 232 : std::min(fitting.width, kNoticeTextWidth) + 32;
  const double height = fitting.height + 24;
  Rect visible{0, 0, 1200, 800};
  if (const auto* under = pointer ? screenAt(screens, *pointer) : nullptr) visible = under->visibleFrame;
  else if (main) visible = main->visibleFrame;
  NoticeLayout layout;
  layout.frame = Rect{visible.midX() - width / 2, visible.maxY() - height - 24, width, height};
  layout.textFrame = Rect{16, 12, width - 32, fitting.height};
  return layout;
}

std::string noticeText(const std::string& text) {
  auto lines = splitLines(text);
  bool cut = lines.size() > kNoticeMaxLines;
  if (cut) lines.resize(kNoticeMaxLines);
  std::string shown = join(lines, "\n");
  if (countChars(shown) > kNoticeMaxChars) {
    shown = prefixChars(shown, kNoticeMaxChars);
    cut = true;
  }
  return cut ? shown + "…" : text;
}

std::optional<Rect> sidePanelFrame(const std::optional<Rect>& bounds, const std::vector<platform::Screen>& screens,
                                   const std::optional<platform::Screen>& main) {
  const platform::Screen* screen = nullptr;
  if (bounds && !screens.empty()) {
    const double top = screens.front().frame.maxY();
    screen = screenAt(screens, Point{bounds->midX(), top - bounds->midY()});
  }
  if (!screen && main) screen = &*main;
  if (!screen) return std::nullopt;
  const Rect& visible = screen->visibleFrame;
  return Rect{visible.maxX() - 400, visible.minY(), 400, visible.height};
}

}  // namespace vd::companion
