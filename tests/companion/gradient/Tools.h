// Runs the outside checkers the gradient tests use (xmllint, unzip, python3) without a shell.
#pragma once

#include "tests/support/TempFolder.h"

#include <string>
#include <vector>

namespace vd::companion::testing {

struct ToolRun {
  int exitCode = -1;     // -1 when the tool could not be started or did not exit normally
  std::string output;    // standard output and standard error together
};

ToolRun runTool(const std::vector<std::string>& argv);

using vd::test::TempFolder;

}  // namespace vd::companion::testing
