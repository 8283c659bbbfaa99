#include "document/base/Log.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "common/TimeFormat.h"

namespace vd::files {

std::string logLine(std::string_view message, Clock::WallTime at) {
  std::string line = stampISO8601(at);
  line += "  [files] ";
  line += escapedLine(message);
  line += '\n';
  return line;
}

void log(std::string_view message) {
  const auto file = Paths::logFile();
  // A fresh home has no Logs folder yet; the first line makes it.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  appendToFile(file, logLine(message, Clock::current().wallNow()));
}

}  // namespace vd::files
