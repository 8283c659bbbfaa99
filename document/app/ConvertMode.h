// The command-line convert mode: velkdravo.files --convert file.pdf [page]
//
// Converts the chosen page alone (the others are only counted, up to 60), prints its SVG and a
// line feed on standard output and one counters line on standard error ("pages 3 paths 10 text 0
// images 1 masks 0"). An unreadable file, or one larger than the program opens (MAX_BYTES), prints
// "no file", a page that is not there "no page"; both exit with 1, after a sentence on standard
// error that says what is wrong.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace vd::files {

// `page` as given on the command line (base 10; missing, empty, unparsable or below 1 picks the
// first page). Prints to the standard streams and ends the process with the exit status.
[[noreturn]] void convertMode(const std::string& file, const std::optional<std::string>& page);
// The same printed to `out` and `err`; returns the exit status.
int convertMode(const std::string& file, const std::optional<std::string>& page, std::ostream& out,
                std::ostream& err);

}  // namespace vd::files
