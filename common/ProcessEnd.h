// How a program ends once its main loop has stopped and its own clean-up is done.
//
// Threads may still be at work then: answers being made on a server's pool, jobs and downloads
// on the global queues. Returning from main would destroy the process's global objects under
// them; waiting for them could take minutes (a route may wait for PowerPoint, or for the main
// thread that has just stopped). So the process ends here at once: the standard streams are
// flushed and the process exits without running any destructor, the threads' work ending with
// it as at any other exit. Each program flushes its own log before this.
#pragma once

namespace vd {

// Flushes the standard streams and ends the process with `status`; never returns. Main thread.
[[noreturn]] void endProcess(int status);

}  // namespace vd
