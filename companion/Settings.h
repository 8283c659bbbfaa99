// The companion's process-wide settings, read once from the environment in main before anything
// else runs and never changed afterwards.
#pragma once

#include "common/IdleTimes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vd::companion {

struct Settings {
  uint16_t PORT = 3911;
  std::string MACRO_PREFIX = "Velk_Dravo.ppam!Qiv.";
  std::string ADDIN_NAME = "Velk_Dravo";
  bool TESTING = false;
  IdleTimes idle;  // the idle rule's times and the server's stall (common/IdleTimes.h)

  using Environment = std::function<std::optional<std::string>(const std::string& name)>;

  // Reads QIVDRA_PORT, QIVDRA_MACRO_PREFIX, QIVDRA_ADDIN_NAME and QIVDRA_TEST, in that order,
  // then the idle and stall switches.
  static Settings fromEnvironment(const Environment& env);
  // The process environment as an Environment.
  static std::optional<std::string> processEnv(const std::string& name);
};

// The settings of this process (defaults until main sets them).
const Settings& settings();
void setSettings(Settings s);

}  // namespace vd::companion
