#include "tests/support/TempHome.h"

#include <cstdlib>
#include <stdexcept>

namespace vd::test {

TempHome::TempHome() {
  if (const char* h = std::getenv("HOME")) previous_ = h;
  std::string pattern = (std::filesystem::temp_directory_path() / "vd-home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_) setenv("HOME", previous_->c_str(), 1);
  else unsetenv("HOME");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vd::test
