// Where the companion's own windows go: the notice's size and place, the side panel's dock at
// the right edge of PowerPoint's screen, and the notice's text as shown. Pure geometry on the
// screens' bottom-left frames, so tables of cases test it.
#pragma once

#include "common/Rect.h"
#include "platform/Screens.h"

#include <optional>
#include <string>
#include <vector>

namespace vd::companion {

struct NoticeLayout {
  Rect frame;      // bottom-left screen coordinates
  Rect textFrame;  // inside the panel, from its top-left corner
};

inline constexpr double kNoticeFontSize = 13;
inline constexpr double kNoticeTextWidth = 440;

// The panel for a text whose fitting size (wrapped at kNoticeTextWidth) is `fitting`: 232 points
// wide up to a text of 200, else the text's width plus 32; the text's height plus 24. It sits 24
// points below the top of the visible area of the screen under the pointer (else the main
// screen, else an assumed 1200 x 800 area at the origin), centred.
NoticeLayout noticeLayout(Size fitting, const std::vector<platform::Screen>& screens,
                          const std::optional<platform::Screen>& main, const std::optional<Point>& pointer);

// A notice shows at most kNoticeMaxLines lines and kNoticeMaxChars characters of its text
// (cut ones end in "…"), so a huge message cannot make it taller than the screen.
inline constexpr size_t kNoticeMaxLines = 10;
inline constexpr size_t kNoticeMaxChars = 500;
std::string noticeText(const std::string& text);

// The side panel's frame: 400 points wide and as tall as the visible area, at the right edge of
// the screen that holds the centre of PowerPoint's window (`bounds`, top-left window-list
// coordinates), else of the main screen; nothing without any screen.
std::optional<Rect> sidePanelFrame(const std::optional<Rect>& bounds, const std::vector<platform::Screen>& screens,
                                   const std::optional<platform::Screen>& main);

}  // namespace vd::companion
