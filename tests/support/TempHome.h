// Points HOME at a fresh temporary folder while it lives (Paths reads HOME on every call), and
// removes the folder afterwards.
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vd::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::optional<std::string> previous_;
};

}  // namespace vd::test
