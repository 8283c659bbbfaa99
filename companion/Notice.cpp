#include "companion/Notice.h"

#include "companion/WindowPlacement.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

namespace vd::companion {

void Notice::show(const std::string& text) {
  hide();
  auto host = platform::UIHost::current();
  const std::string shown = noticeText(text);
  const Size fitting = host->measureText(shown, kNoticeFontSize, kNoticeTextWidth);
  auto screens = platform::services().screens;
  const NoticeLayout layout = noticeLayout(fitting, screens->list(), screens->main(), screens->pointer());
  platform::NoticeSpec spec;
  spec.title = "Velk Dravo - Notice";
  spec.text = shown;
  spec.fontSize = kNoticeFontSize;
  spec.frame = layout.frame;
  spec.textFrame = layout.textFrame;
  spec.cornerRadius = 10;
  panel = host->showNotice(spec, [] { hide(); });
  timer = MainQueue::after(kShowFor, [] {
    timer.reset();
    hide();
  });
}

void Notice::hide() {
  if (timer) MainQueue::cancel(*timer);
  timer.reset();
  if (auto shown = std::move(panel)) shown->close();
  panel.reset();
}

}  // namespace vd::companion
