/*
 * Builds the ping from the port in the settings and sends it; a failed exchange and a status other
 * than 200 both count as no answer.
 */
#include "document/bridge/MainApp.h"

#include "common/Marker.h"
#include "common/Numbers.h"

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

}  // namespace vd::files::MainApp
