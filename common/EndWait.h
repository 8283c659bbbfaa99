// Work the end of the process must not cut off: a save whose request has arrived, the resume
// record a stopped download still has to write, any file being written in place of another
// (writeFileAtomically). Quitting stops the main loop; main then waits here, a few seconds at
// most, until such work is done, and only then ends the process (common/ProcessEnd).
//
// When the wait gives up, the temporary files still being written are removed before the process
// ends, so none is ever left beside the file it was to replace (that file stays as it was), and
// from then on no new work is taken: a hold holds nothing and no temporary file is made.
//
// Any thread; finish() once, on the thread that ends the process.
#pragma once

#include "common/Clock.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace vd {

class EndWait {
 public:
  // Keeps the end waiting while any copy of it lives. An empty one holds nothing.
  class Hold {
   public:
    Hold() = default;
    bool holding() const { return token_ != nullptr; }

   private:
    friend class EndWait;
    explicit Hold(std::shared_ptr<void> token) : token_(std::move(token)) {}
    std::shared_ptr<void> token_;
  };

  EndWait() = default;
  EndWait(const EndWait&) = delete;
  EndWait& operator=(const EndWait&) = delete;

  // The process's own, used by both programs (never destroyed).
  static EndWait& process();

  // A hold on the end; an empty one once the end has stopped waiting.
  Hold hold();

  // Creates `temporary` anew (write only, mode 0644, never over an existing file) and keeps it on
  // record until released: the end waits for it and removes it when the wait gives up. The
  // descriptor, or -1 with errno set: ECANCELED once the end has stopped waiting.
  int createTemporary(const std::filesystem::path& temporary);
  // The temporary file has been renamed into place or removed.
  void releaseTemporary(const std::filesystem::path& temporary);

  // Waits until no hold and no temporary file remain, or until `bound` has passed on the
  // process's clock; then takes no more work and removes the temporary files still on record.
  // Whether everything finished. A second call does not wait.
  bool finish(Clock::Duration bound);

 private:
  void released();
  bool idle() const { return holds_ == 0 && temporaries_.empty(); }

  std::mutex lock_;
  std::condition_variable changed_;
  int holds_ = 0;
  std::set<std::filesystem::path> temporaries_;
  bool closed_ = false;
};

}  // namespace vd
