// How a program that cannot start, or cannot go on, says so where the user looks: one line on
// standard error, "<program>: <sentence>", and a nonzero exit status once the program ends. The
// program writes the same sentence in its log itself (each program has its own log line form).
#pragma once

#include <string_view>

namespace vd {

// Writes the line and makes exitStatus() 1. Any thread.
void startFailed(std::string_view sentence);

// 0, or 1 once startFailed has been called: what main returns.
int exitStatus();

}  // namespace vd
