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

std::optional<ScriptValue> AbsentAppleScript::run(const std::string&) { return std::nullopt; }

}  // namespace vd::platform
