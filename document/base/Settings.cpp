/*
 * Turns the identifier, environment and arguments into one Settings value and keeps the process's
 * copy. Values flow from the environment map through make() into setSettings(), and readers then
 * share that single object by reference. Nothing locks it, so it must be set before other threads
 * read it.
 */
#include "document/base/Settings.h"

#include "common/Numbers.h"
#include "document/base/Edition.h"

extern char** environ;

namespace vd::files {

namespace {

// Never freed, so code that runs during process exit can still read the settings.
Settings& current() {
  static auto* s = new Settings;
  return *s;
}

// A missing, unparsable or too large value gives the fallback: "70000" does, while "0" passes
// through for the caller to interpret.
uint16_t readPort(const std::map<std::string, std::string>& env, const char* name, uint16_t fallback) {
  auto it = env.find(name);
  if (it == env.end()) return fallback;
  auto value = parseUnsigned(it->second);
  if (!value || *value > 65535) return fallback;
  return uint16_t(*value);
}

}  // namespace

Settings Settings::make(const std::string& bundleID, const std::string& version,
                        std::map<std::string, std::string> env, std::vector<std::string> args,
                        const std::string& korvelID) {
  Settings s;
  s.bundleID = bundleID;
  // Two empty identifiers are equal too, so the first test keeps an unnamed program out of the
  // Korvel edition.
  s.KORVEL = !bundleID.empty() && bundleID == korvelID;
  // 0 asks for any free port: main then reserves one and makes the settings again with its
  // number before anything else reads them.
  s.PORT = readPort(env, "QIV_FILES_TEST_PORT", Edition::of(s.KORVEL).port);
  s.COMPANION_PORT = readPort(env, "QIV_FILES_TEST_COMPANION_PORT", 3911);
  // No companion listens on port 0: that value names none.
  if (s.COMPANION_PORT == 0) s.COMPANION_PORT = 3911;
  s.VERSION = version.empty() ? "dev" : version;
  // The ports are read from `env` above this move; from here on the variables are found only in
  // s.ENV.
  s.ENV = std::move(env);
  if (auto it = s.ENV.find("QIV_FILES_TEST_ORIGIN"); it != s.ENV.end()) s.ORIGINS.insert(it->second);
  // The origins contain the port numbers, so a changed port needs a whole new make(), not just a
  // new PORT.
  std::string port = formatInt(s.PORT);
  std::string companion = formatInt(s.COMPANION_PORT);
  s.ORIGINS.insert("http://127.0.0.1:" + companion);
  s.ORIGINS.insert("http://localhost:" + companion);
  s.ORIGINS.insert("http://127.0.0.1:" + port);
  s.ORIGINS.insert("http://localhost:" + port);
  if (auto it = s.ENV.find("QIV_FILES_TEST"); it != s.ENV.end()) s.TEST_PICK = it->second;
  auto variable = [&s](const char* name) -> std::optional<std::string> {
    auto it = s.ENV.find(name);
    if (it == s.ENV.end()) return std::nullopt;
    return it->second;
  };
  s.idle = IdleTimes::fromSwitches(variable(kIdleSwitch), variable(kStallSwitch));
  s.args = std::move(args);
  return s;
}

std::optional<std::filesystem::path> Settings::testPickPath() const {
  if (!TEST_PICK) return std::nullopt;
  std::filesystem::path pick = *TEST_PICK;
  if (pick.is_absolute()) return pick;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  // With /tmp as the working folder, "a.pdf" gives /tmp/a.pdf. An empty pick gives the folder
  // itself, because joining an empty path would add a trailing slash.
  return pick.empty() ? here : here / pick;
}

std::map<std::string, std::string> Settings::processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    // Splits at the first "=", so "A=b=c" gives A the value "b=c". An entry without one is
    // skipped, and of two with the same name the first stays.
    auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  return env;
}

const Settings& settings() { return current(); }
// Assigns into the same object, so references taken earlier from settings() show the new values.
void setSettings(Settings s) { current() = std::move(s); }

}  // namespace vd::files
