#include "common/ProcessEnd.h"

#include "common/EndWait.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vd {

bool finishAcceptedWork() { return EndWait::process().finish(kEndWaitBound); }

void endProcess(int status) {
  finishAcceptedWork();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // The leak check of the sanitizer build runs at a normal exit only; the end skips that exit.
  __lsan_do_leak_check();
#endif
  ::_exit(status);
}

}  // namespace vd
