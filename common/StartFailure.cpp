#include "common/StartFailure.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace vd {

namespace {

std::atomic<int> gStatus{0};

}  // namespace

void startFailed(std::string_view sentence) {
  std::string line = program_invocation_short_name;
  line += ": ";
  line += sentence;
  line += '\n';
  // The whole line in one write where the system takes it, so it does not mix with other output.
  for (size_t at = 0; at < line.size();) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += size_t(n);
  }
  gStatus = 1;
}

int exitStatus() { return gStatus; }

}  // namespace vd
