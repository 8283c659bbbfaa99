// What the document program's command line asks for, worked out from argv alone (no I/O), so
// that a table of cases tests it.
//
// Files and links to open are the arguments that do not begin with "-" (a start hands them to
// the running program when there is one). Options: --help, --version and --convert FILE [PAGE],
// which prints one page of a PDF as SVG instead of starting the program and takes no other
// arguments. Anything else beginning with "-" is a mistake.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vd::files {

struct CommandLine {
  enum class Kind {
    run,      // start (or hand `open` to the running program)
    help,     // print usage() on standard output, exit 0
    version,  // print the version, exit 0
    convert,  // the convert mode on `file` and `page`
    wrong,    // print `problem` and usage() on standard error, exit 2
  };
  Kind kind = Kind::run;
  std::vector<std::string> open;    // run: files and links, in order
  std::string file;                 // convert: the PDF
  std::optional<std::string> page;  // convert: the page number as given
  std::string problem;

  // `args` as main receives them, program path first.
  static CommandLine parse(const std::vector<std::string>& args);
};

// The usage text, for a program called `program`.
std::string usage(const std::string& program);

}  // namespace vd::files
