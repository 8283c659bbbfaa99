#include "platform/AppleScript.h"

namespace vd::platform {

bool ScriptValue::booleanValue() const {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* n = std::get_if<int32_t>(&value)) return *n != 0;
  return false;
}

std::optional<std::string> ScriptValue::text() const {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return std::nullopt;
}

std::optional<ScriptValue> AppleScriptRunner::run(const std::string& source) {
  auto outcome = execute(source);
  if (auto* value = std::get_if<ScriptValue>(&outcome)) return std::move(*value);
  return std::nullopt;
}

ScriptOutcome AbsentAppleScript::execute(const std::string&) {
  return ScriptError{-600, "The application is not running."};
}

}  // namespace vd::platform
