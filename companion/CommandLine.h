// What the companion's command line asks for, worked out from argv alone (no I/O), so that a
// table of cases tests it. The companion is started by links of its scheme: the first argument
// that is not an option is the link this start opens (an empty one is no link). Options:
// --help and --version; anything else beginning with "-" is a mistake.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vd::companion {

struct CommandLine {
  enum class Kind {
    run,      // start (or hand `link` to the running companion)
    help,     // print usage() on standard output, exit 0
    version,  // print the version, exit 0
    wrong,    // print `problem` and usage() on standard error, exit 2
  };
  Kind kind = Kind::run;
  std::optional<std::string> link;
  std::string problem;

  // `args` as main receives them, program path first.
  static CommandLine parse(const std::vector<std::string>& args);
};

// The usage text, for a program called `program`.
std::string usage(const std::string& program);

}  // namespace vd::companion
