#include "companion/powerpoint/AXAccess.h"

#include "companion/powerpoint/AddinCheck.h"
#include "companion/Settings.h"
#include "companion/UserDefaults.h"
#include "platform/Services.h"

namespace vd::companion {

namespace {

constexpr const char* kAskedFor = "axAskedFor";

}  // namespace

bool AXAccess::trusted() { return platform::services().accessibilityTrust->isTrusted(); }

bool AXAccess::askOnce() {
  if (trusted() || settings().TESTING || userDefaults().string(kAskedFor) == AddinCheck::mine()) return false;
  userDefaults().set(kAskedFor, AddinCheck::mine());
  platform::services().accessibilityTrust->checkWithPrompt();
  return true;
}

void AXAccess::openSettings() {
  platform::services().urlOpener->open(
      "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

}  // namespace vd::companion
