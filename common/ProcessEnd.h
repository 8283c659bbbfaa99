// How a program ends once its main loop has stopped and its own clean-up is done.
//
// Threads may still be at work then: answers being made on a server's pool, jobs and downloads
// on the global queues. Returning from main would destroy the process's global objects under
// them; waiting for all of them could take minutes (a route may wait for PowerPoint, or for the
// main thread that has just stopped). So the process waits only for the work it must not cut
// off (a save whose request has arrived, a resume record, a file being replaced: common/EndWait),
// and that for a few seconds at most; it then ends at once: the standard streams are flushed and
// the process exits without running any destructor, the other threads' work ending with it as at
// any other exit. Each program flushes its own log before this.
#pragma once

#include "common/Clock.h"

namespace vd {

// How long the end waits for the work it must not cut off.
inline constexpr Clock::Duration kEndWaitBound = std::chrono::seconds(5);

// The log line of an end that gave up waiting.
inline constexpr const char* kWorkCutOff =
    "Quit before the work under way had finished (it took over 5 s); its half-written files were removed.";

// Waits, at most kEndWaitBound, for the work the end must not cut off, then takes no more;
// whether all of it finished (when not, its temporary files are gone). Main thread; a second
// call does not wait.
bool finishAcceptedWork();

// Finishes the accepted work (if that was not done yet), flushes the standard streams and ends
// the process with `status`; never returns. Main thread.
[[noreturn]] void endProcess(int status);

}  // namespace vd
