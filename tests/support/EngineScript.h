// Runs the scripted stand-in engine: the script goes to a file the engine reads through
// VD_FAKE_ENGINE, and what the engine was given comes back from its ".calls" file.
#pragma once

#include "common/Files.h"
#include "common/Json.h"
#include "common/Text.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vd::test {

inline const std::filesystem::path kFakeEngine = std::filesystem::path(VD_BINARY_DIR) / "bin" / "fake_engine";

class EngineScript {
 public:
  explicit EngineScript(const Json& script) {
    folder_.write("script.json", dumpJson(script));
    ::setenv("VD_FAKE_ENGINE", (folder_.path() / "script.json").c_str(), 1);
  }
  ~EngineScript() { ::unsetenv("VD_FAKE_ENGINE"); }
  // Every argument ("arg …") and every request line the engines of this script were given.
  std::vector<std::string> calls() const {
    return splitLines(readFile(folder_.path() / "script.json.calls").value_or(""));
  }
  size_t starts() const {
    size_t n = 0;
    for (const auto& line : calls()) n += line == "arg --config";
    return n;
  }

 private:
  TempFolder folder_;
};

// A line the engine writes.
inline Json say(const std::string& line) { return {{"write", line + "\n"}}; }

}  // namespace vd::test
