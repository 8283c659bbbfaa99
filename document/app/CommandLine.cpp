#include "document/app/CommandLine.h"

namespace vd::files {

namespace {

CommandLine wrong(std::string problem) {
  CommandLine line;
  line.kind = CommandLine::Kind::wrong;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.kind = Kind::help;
      return line;
    }
    if (arg == "--version") {
      line.kind = Kind::version;
      return line;
    }
    if (arg == "--convert") {
      if (i != 1) return wrong("--convert comes first and takes no files to open");
      if (args.size() < 3 || args[2].empty()) return wrong("--convert needs a PDF file");
      if (args.size() > 4) return wrong("--convert takes a PDF file and one page number, not " + args[4]);
      line.kind = Kind::convert;
      line.file = args[2];
      if (args.size() == 4) line.page = args[3];
      return line;
    }
    if (arg.starts_with("-")) return wrong("unknown option " + arg);
    line.open.push_back(arg);
  }
  return line;
}

std::string usage(const std::string& program) {
  return "Usage: " + program + " [FILE or LINK]...\n"
         "       " + program + " --convert FILE [PAGE]\n"
         "\n"
         "Opens drawings, SVG, PDF, pictures and PowerPoint files in document windows of Velk Dravo.\n"
         "A start while the program runs hands its files and links to the running one.\n"
         "\n"
         "Options:\n"
         "  --convert FILE [PAGE]  print page PAGE (1 when left out) of the PDF FILE as SVG on\n"
         "                         standard output, and its counters on standard error\n"
         "  -h, --help             show this text and exit\n"
         "  --version              print the version and exit\n";
}

}  // namespace vd::files
