// The add-in version check: before a drawing session, a selection read or a placing, the
// companion makes sure PowerPoint runs the add-in of its own version, and reloads the add-in
// through AppleScript when PowerPoint still runs an old copy (or none).
//
// Never on the main thread: the reload waits for scripts that run there.
#pragma once

#include "platform/AppleScript.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace vd::companion {

class AddinCheck {
 public:
  // Set by the first check that passes and never cleared: later callers do not ask again. Read
  // and written from the draw and work queues; a race only costs one more check.
  static inline std::atomic<bool> ok{false};

  // The companion's version, which the add-in must report ("?" when the build has none).
  static const std::string& mine();

  // Nothing when the add-in is usable; otherwise the sentence to show the user.
  static std::optional<std::string> problem();
  // Asks the add-in to set up its side-panel button and logs what it did.
  static void panel();
  // Unloads and reloads the add-in, then polls (30 times, 0.5 s apart) until it reports loaded.
  static void reload();

 private:
  static bool matches(std::string_view reply);
  static void passed();
  // Runs the script on the main thread while the caller waits; nothing on any failure.
  static std::optional<platform::ScriptValue> script(const std::string& source);
};

}  // namespace vd::companion
