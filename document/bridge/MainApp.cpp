#include "document/bridge/MainApp.h"

#include "common/Clock.h"
#include "common/MainQueue.h"
#include "common/Marker.h"
#include "common/Numbers.h"
#include "platform/Services.h"

namespace vd::files::MainApp {

CompanionCall pingCall(const Settings& s) {
  CompanionCall call;
  call.url = "http://127.0.0.1:" + formatInt(s.COMPANION_PORT) + "/api/ping";
  call.headers = {std::string(kMarkerHeader) + ": " + std::string(kMarkerValue)};
  call.connectSeconds = 2;
  call.totalSeconds = 3;
  call.maxAnswerBytes = 64 * 1024;
  return call;
}

bool answers() {
  auto answer = exchange(pingCall(settings()));
  return answer && answer->status == 200;
}

bool ready() {
  if (answers()) return true;
  if (!settings().testCompanion())
    MainQueue::async([] { platform::services().urlOpener->open(kStartLink); });
  for (int poll = 0; poll < 30; ++poll) {
    Clock::current().sleepFor(secs(0.5));
    if (answers()) return true;
  }
  return false;
}

}  // namespace vd::files::MainApp
