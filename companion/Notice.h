// Notices: a small floating panel near the top of the screen under the pointer that tells the
// user why a drawing session could not start. At most one is on screen; it goes after 9 s, on a
// click, or when the next one replaces it. Main thread only.
#pragma once

#include "common/MainQueue.h"
#include "platform/ui/NoticePanel.h"

#include <memory>
#include <optional>
#include <string>

namespace vd::companion {

class Notice {
 public:
  // Replaces any notice on screen with one showing `text` (cut to what fits; see noticeText).
  static void show(const std::string& text);
  static void hide();

  static constexpr auto kShowFor = std::chrono::seconds(9);

 private:
  static inline std::optional<TimerId> timer;
  static inline std::shared_ptr<platform::NoticePanel> panel;
};

}  // namespace vd::companion
