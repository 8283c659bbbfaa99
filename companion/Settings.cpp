#include "companion/Settings.h"

#include "common/Numbers.h"

#include <cstdlib>

namespace vd::companion {

namespace {

Settings& current() {
  static auto* s = new Settings;
  return *s;
}

uint16_t readPort(const std::optional<std::string>& text) {
  constexpr uint16_t kDefault = 3911;
  if (!text) return kDefault;
  auto value = parseUnsigned(*text);
  // Port 0 would make every request fail the Host check: it counts as unusable too.
  if (!value || *value == 0 || *value > 65535) return kDefault;
  return uint16_t(*value);
}

std::string nonEmptyOr(const std::optional<std::string>& text, const char* fallback) {
  return text && !text->empty() ? *text : std::string(fallback);
}

}  // namespace

Settings Settings::fromEnvironment(const Environment& env) {
  Settings s;
  s.PORT = readPort(env("QIVDRA_PORT"));
  s.MACRO_PREFIX = nonEmptyOr(env("QIVDRA_MACRO_PREFIX"), "Velk_Dravo.ppam!Qiv.");
  s.ADDIN_NAME = nonEmptyOr(env("QIVDRA_ADDIN_NAME"), "Velk_Dravo");
  s.TESTING = env("QIVDRA_TEST") == std::optional<std::string>("1");
  return s;
}

std::optional<std::string> Settings::processEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

const Settings& settings() { return current(); }
void setSettings(Settings s) { current() = std::move(s); }

}  // namespace vd::companion
