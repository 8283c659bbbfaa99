// The document program's contact with the companion: does it answer.
//
// The companion serves on 127.0.0.1 at settings().COMPANION_PORT. Every request to it carries
// the marker header and no Origin. The ping blocks the calling thread: call it off the main
// thread. Waiting for the companion, and starting it, is CompanionWait's.
#pragma once

#include "document/base/Settings.h"
#include "document/bridge/CompanionHttp.h"

namespace vd::files::MainApp {

// The link that asks the companion to start (or come to life).
inline constexpr const char* kStartLink = "qivdra://open";

// The ping: GET /api/ping, at most 2 s to connect and 3 s in all.
CompanionCall pingCall(const Settings& s);

// True when the companion answers the ping with status 200.
bool answers();

}  // namespace vd::files::MainApp
