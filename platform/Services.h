// The platform services of a process, installed once: main keeps the Linux ones, tests install
// scripted fakes. Reads hand out shared copies, so a service stays alive while a caller uses it.
#pragma once

#include "platform/Accessibility.h"
#include "platform/AccessibilityTrust.h"
#include "platform/AppleEvents.h"
#include "platform/AppleScript.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/UrlOpener.h"
#include "platform/Workspace.h"

#include <memory>

namespace vd::platform {

struct Services {
  std::shared_ptr<AppleEventSender> appleEvents;
  std::shared_ptr<AppleScriptRunner> appleScript;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<AccessibilityTrust> accessibilityTrust;
  std::shared_ptr<UrlOpener> urlOpener;
  std::shared_ptr<Accessibility> accessibility;
  std::shared_ptr<Screens> screens;
  std::shared_ptr<Pasteboard> pasteboard;

  // What this system offers: no PowerPoint, no AppleScript, no Accessibility trust or tree,
  // links opened by xdg-open, no screens without a window host, an empty pasteboard.
  static Services linuxDefaults();
};

// The installed services (the Linux ones until something else is installed).
Services services();
// Installs `s`; a service left empty is the Linux one.
void installServices(Services s);

}  // namespace vd::platform
