// The document program's process-wide settings: worked out once in main, before the server,
// the panels or any other thread start, and only read afterwards.
#pragma once

#include "common/IdleTimes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vd::files {

struct Settings {
  // The identifier compiled into this program; it alone decides KORVEL (see Edition).
  std::string bundleID;
  bool KORVEL = false;
  uint16_t PORT = 3912;
  // Where the companion listens: 3911, or QIV_FILES_TEST_COMPANION_PORT in tests (the pages'
  // address, the allowed origins and every request to the companion follow it).
  uint16_t COMPANION_PORT = 3911;
  std::string VERSION = "dev";
  std::string MAIN_APP = "com.orsolan.velkdravo";
  std::map<std::string, std::string> ENV;
  std::set<std::string> ORIGINS;
  // QIV_FILES_TEST: the file an open reads, or the folder a save writes into, without panels.
  std::optional<std::string> TEST_PICK;
  // The largest file the program reads, and the unit of the server's request limit.
  int64_t MAX_BYTES = 83886080;
  std::vector<std::string> args;
  IdleTimes idle;  // the standard edition's idle rule, and the server's stall (common/IdleTimes.h)

  // The Korvel edition's identifier.
  static constexpr const char* kKorvelBundleID = "com.velk.dravo.korvel";

  // Every setting from the program's identifier, the version text, the environment and the
  // command-line arguments (program path first). KORVEL is on when the identifier equals
  // `korvelID`, the value the program's build compares it with.
  static Settings make(const std::string& bundleID, const std::string& version,
                       std::map<std::string, std::string> env, std::vector<std::string> args,
                       const std::string& korvelID = kKorvelBundleID);
  // The process environment as a map.
  static std::map<std::string, std::string> processEnvironment();

  // TEST_PICK as a full path: a relative one counts from the working folder.
  std::optional<std::filesystem::path> testPickPath() const;

  // QIV_FILES_TEST_NOWINDOW is present, whatever its value: no windows, no Dock icon.
  bool noWindow() const { return ENV.count("QIV_FILES_TEST_NOWINDOW") > 0; }
  // A test names the companion's port: a companion started for it listens there, and no link is
  // ever opened through the desktop.
  bool testCompanion() const { return ENV.count("QIV_FILES_TEST_COMPANION_PORT") > 0; }
};

// The settings of this process (defaults until main sets them).
const Settings& settings();
void setSettings(Settings s);

}  // namespace vd::files
