#include "tests/support/TempHome.h"

#include <cstdlib>

namespace vd::test {

TempHome::TempHome() {
  if (const char* h = std::getenv("HOME")) previous_ = h;
  setenv("HOME", path().c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_) setenv("HOME", previous_->c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace vd::test
