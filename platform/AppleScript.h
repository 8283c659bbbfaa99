// Compiling and running an AppleScript source text, the way the programs load and unload the
// add-in in PowerPoint and run the document program's one macro.
//
// run() compiles and runs the text on the calling thread and hands back the script's result, or
// nothing when the text does not compile or the script fails (the error is not reported).
//
// On Linux there is no AppleScript: AbsentAppleScript never runs anything and answers nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vd::platform {

// What a script returned, reduced to the kinds the callers read.
struct ScriptValue {
  std::variant<std::monostate, bool, int32_t, std::string> value;

  // True for a Boolean true and a non-zero integer, as the system's Boolean coercion gives.
  bool booleanValue() const;
  // The text, when the script returned one.
  std::optional<std::string> text() const;
};

class AppleScriptRunner {
 public:
  virtual ~AppleScriptRunner() = default;
  virtual std::optional<ScriptValue> run(const std::string& source) = 0;
};

class AbsentAppleScript final : public AppleScriptRunner {
 public:
  std::optional<ScriptValue> run(const std::string& source) override;
};

}  // namespace vd::platform
