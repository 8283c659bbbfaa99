#include "companion/CommandLine.h"

namespace vd::companion {

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return {Kind::help, {}, {}};
    if (arg == "--version") return {Kind::version, {}, {}};
    if (arg.starts_with("-")) return {Kind::wrong, {}, "unknown option " + arg};
    // One link a start; the first counts.
    if (!line.link && !arg.empty()) line.link = arg;
  }
  return line;
}

std::string usage(const std::string& program) {
  return "Usage: " + program + " [LINK]\n"
         "\n"
         "The PowerPoint companion of Velk Dravo. It runs in the background, serves the side panel\n"
         "and the drawing layer on 127.0.0.1 port 3911 (QIVDRA_PORT moves it), and is started by the\n"
         "add-in's qivdra:// links. A link given to a later start goes to the running companion.\n"
         "\n"
         "Options:\n"
         "  -h, --help   show this text and exit\n"
         "  --version    print the version and exit\n";
}

}  // namespace vd::companion
