// A scripted AppleScript runner: records every source (and whether it ran on the main thread)
// and answers by the text a source contains. The add-in's load-state query ("return loaded of")
// answers false until its `loadedAfter`-th poll, then true.
#pragma once

#include "platform/AppleScript.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vd::test {

class FakeAppleScript final : public platform::AppleScriptRunner {
 public:
  struct Run {
    std::string source;
    bool onMainThread = false;
  };

  // Sources containing `fragment` answer `value` (nothing = the script failed). First match wins.
  void answer(std::string fragment, std::optional<platform::ScriptValue> value);
  // Sources containing `fragment` fail with `error`.
  void fail(std::string fragment, platform::ScriptError error);
  // The load-state query reports loaded from this poll on; 0 = never.
  void loadedAfter(int polls);

  std::vector<Run> runs() const;
  std::vector<std::string> sources() const;
  int polls() const;

  platform::ScriptOutcome execute(const std::string& source) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, platform::ScriptOutcome>> answers_;
  std::vector<Run> runs_;
  int loadedAfter_ = 1;
  int polls_ = 0;
};

}  // namespace vd::test
