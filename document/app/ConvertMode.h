// The command-line convert mode: velkdravo.files --convert file.pdf [page]
//
// Converts the file's first 60 pages, prints the chosen page's SVG and a line feed on standard
// output and one counters line on standard error ("pages 3 paths 10 text 0 images 1 masks 0").
// An unreadable file prints "no file", a page that is not there "no page"; both exit with 1.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vd::files {

// `args` as main receives them: program, "--convert", path, optional page number (base 10; missing,
// empty, unparsable or below 1 picks the first page). Returns the exit status.
int convertMode(const std::vector<std::string>& args);
int convertMode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vd::files
