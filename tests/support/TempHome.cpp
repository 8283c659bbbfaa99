#include "tests/support/TempHome.h"

#include <cstdlib>

namespace vd::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  char pattern[] = "/tmp/vd-test-XXXXXX";
  if (const char* made = mkdtemp(pattern)) path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

TempHome::TempHome(bool logs) {
  if (const char* home = std::getenv("HOME")) previous_ = home;
  setenv("HOME", path().c_str(), 1);
  if (logs) fs::create_directories(logFile().parent_path());
}

TempHome::~TempHome() {
  if (previous_) setenv("HOME", previous_->c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace vd::test
