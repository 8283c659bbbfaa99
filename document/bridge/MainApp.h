// The document program's contact with the companion: does it answer, and starting it.
//
// The companion serves on 127.0.0.1 at settings().COMPANION_PORT. Every request to it carries
// the marker header and no Origin. Both calls block the calling thread: call them off the main
// thread (the start link is opened through the main thread while the caller polls).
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

// True once the companion answers; when it does not, opens the start link (not in tests that
// run their own companion) and polls up to 30 times, every 0.5 s.
bool ready();

}  // namespace vd::files::MainApp
