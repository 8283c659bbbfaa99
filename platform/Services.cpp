#include "platform/Services.h"

#include <mutex>

namespace vd::platform {

namespace {

std::mutex& slotMutex() {
  static auto* m = new std::mutex;
  return *m;
}

Services& slot() {
  static auto* s = new Services(Services::linuxDefaults());
  return *s;
}

}  // namespace

Services Services::linuxDefaults() {
  return Services{std::make_shared<AbsentAppleEvents>(), std::make_shared<AbsentAppleScript>(),
                  std::make_shared<AbsentWorkspace>(), std::make_shared<AbsentAccessibilityTrust>(),
                  std::make_shared<XdgUrlOpener>(), std::make_shared<AbsentAccessibility>(),
                  std::make_shared<AbsentScreens>(), std::make_shared<AbsentPasteboard>()};
}

Services services() {
  std::lock_guard lock(slotMutex());
  return slot();
}

void installServices(Services s) {
  Services linux = Services::linuxDefaults();
  if (!s.appleEvents) s.appleEvents = linux.appleEvents;
  if (!s.appleScript) s.appleScript = linux.appleScript;
  if (!s.workspace) s.workspace = linux.workspace;
  if (!s.accessibilityTrust) s.accessibilityTrust = linux.accessibilityTrust;
  if (!s.urlOpener) s.urlOpener = linux.urlOpener;
  if (!s.accessibility) s.accessibility = linux.accessibility;
  if (!s.screens) s.screens = linux.screens;
  if (!s.pasteboard) s.pasteboard = linux.pasteboard;
  std::lock_guard lock(slotMutex());
  slot() = std::move(s);
}

}  // namespace vd::platform
