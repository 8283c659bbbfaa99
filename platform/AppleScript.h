// Compiling and running an AppleScript source text, the way the programs load and unload the
// add-in in PowerPoint and run the document program's one macro.
//
// execute() compiles and runs the text on the calling thread and hands back the script's result,
// the error the script reported (its number and message, as the system gives them), or nothing
// when the text does not compile or the run gives neither. run() is execute() for callers that
// only want a result.
//
// On Linux there is no AppleScript and no PowerPoint: AbsentAppleScript runs nothing and answers
// every script with the "application not running" error (-600).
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

// Why a script failed: the error number (0 when the system gave none) and its message (empty
// when it gave none).
struct ScriptError {
  int32_t number = 0;
  std::string message;
};

// What one run gave: nothing (the text did not compile, or the run gave neither a result nor an
// error), the script's result, or its error.
using ScriptOutcome = std::variant<std::monostate, ScriptValue, ScriptError>;

class AppleScriptRunner {
 public:
  virtual ~AppleScriptRunner() = default;
  virtual ScriptOutcome execute(const std::string& source) = 0;
  // The result of execute(); nothing for an error too.
  std::optional<ScriptValue> run(const std::string& source);
};

class AbsentAppleScript final : public AppleScriptRunner {
 public:
  ScriptOutcome execute(const std::string& source) override;
};

}  // namespace vd::platform
