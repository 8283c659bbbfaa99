// The document program's log: one line per call appended to ~/Library/Logs/Velk Dravo.log,
// the file the companion writes too. Callable from any thread; never fails visibly.
#pragma once

#include "common/Clock.h"

#include <string>
#include <string_view>

namespace vd::files {

// Appends "<ISO 8601 UTC time>  [files] <message>\n" with a single write in append mode, so it
// lands whole beside the companion's lines. The message is escaped into one line (escapedLine,
// common/Text.h): a file name holding a line feed or bytes that are not UTF-8 neither splits the
// line nor makes the file unreadable as UTF-8. The Logs folder is made, with its parents, when it
// is missing.
void log(std::string_view message);

// The line as log() writes it for the time `at`.
std::string logLine(std::string_view message, Clock::WallTime at);

}  // namespace vd::files
