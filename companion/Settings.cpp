#include "companion/Settings.h"

#include "common/Numbers.h"

#include <cstdlib>

namespace vd::companion {

namespace {

Settings& current() {
  static auto* s = new Settings;
  return *s;
}

constexpr uint16_t kDefaultPort = 3911;

std::optional<uint16_t> readPort(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = parseUnsigned(*text);
  if (!value || *value > 65535) return std::nullopt;
  return uint16_t(*value);
}

std::string nonEmptyOr(const std::optional<std::string>& text, const char* fallback) {
  return text && !text->empty() ? *text : std::string(fallback);
}

}  // namespace

Settings Settings::fromEnvironment(const Environment& env) {
  Settings s;
  auto port = readPort(env("QIVDRA_PORT"));
  s.MACRO_PREFIX = nonEmptyOr(env("QIVDRA_MACRO_PREFIX"), "Velk_Dravo.ppam!Qiv.");
  s.ADDIN_NAME = nonEmptyOr(env("QIVDRA_ADDIN_NAME"), "Velk_Dravo");
  s.TESTING = env("QIVDRA_TEST") == std::optional<std::string>("1");
  // Port 0 (any free port) is for tests alone: they learn the port from the program, nobody else
  // could find the companion.
  s.PORT = port && (*port != 0 || s.TESTING) ? *port : kDefaultPort;
  s.idle = IdleTimes::fromSwitches(env(kIdleSwitch), env(kStallSwitch));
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
