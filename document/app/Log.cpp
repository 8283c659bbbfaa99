/*
 * Builds one timestamped line with the [files] tag and appends it to the log file, taking the time
 * from the current clock.
 */
#include "document/app/Log.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/TimeFormat.h"

namespace vd::files {

std::string logLine(std::string_view message, Clock::WallTime at) {
  std::string line = stampISO8601(at);
  line += "  [files] ";
  line += message;
  line += '\n';
  return line;
}

void log(std::string_view message) {
  appendToFile(Paths::logFile(), logLine(message, Clock::current().wallNow()));
}

}  // namespace vd::files
