/*
 * Checks how the words of a command line become one decision: run with things to open, convert a
 * file, show help or the version, or report a problem. Each case is parsed once and compared field
 * by field, and the usage text is checked against the same options. The first word is the
 * program's own name and is never treated as input.
 */
#include "document/app/CommandLine.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

TEST(DocumentCommandLine, FilesLinksAndOptions) {
  using Kind = CommandLine::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::vector<std::string> open;
    std::string file;
    std::optional<std::string> page;
    std::string problem;
  };
  // The page stays text and is not checked here: "-2" passes, and an empty word is a page that was
  // given, unlike nullopt. The word after --convert is taken as the file even when it starts with
  // a dash, but an empty one is refused. Help and version win over other words, including an
  // incomplete --convert.
  const Case cases[] = {
      {{"p"}, Kind::run, {}, "", std::nullopt, ""},
      {{"p", "a.dravo", "velkdravo-files://vector", ""}, Kind::run, {"a.dravo", "velkdravo-files://vector", ""}, "",
       std::nullopt, ""},
      {{"p", "--convert", "a.pdf"}, Kind::convert, {}, "a.pdf", std::nullopt, ""},
      {{"p", "--convert", "a.pdf", "3"}, Kind::convert, {}, "a.pdf", "3", ""},
      {{"p", "--convert", "a.pdf", "-2"}, Kind::convert, {}, "a.pdf", "-2", ""},
      {{"p", "--convert", "-x.pdf", ""}, Kind::convert, {}, "-x.pdf", "", ""},
      {{"p", "--convert"}, Kind::wrong, {}, "", std::nullopt, "--convert needs a PDF file"},
      {{"p", "--convert", ""}, Kind::wrong, {}, "", std::nullopt, "--convert needs a PDF file"},
      {{"p", "--convert", "a.pdf", "1", "b.pdf"}, Kind::wrong, {}, "", std::nullopt,
       "--convert takes a PDF file and one page number, not b.pdf"},
      {{"p", "a.dravo", "--convert", "a.pdf"}, Kind::wrong, {}, "", std::nullopt,
       "--convert comes first and takes no files to open"},
      {{"p", "a.dravo", "--help"}, Kind::help, {}, "", std::nullopt, ""},
      {{"p", "-h"}, Kind::help, {}, "", std::nullopt, ""},
      {{"p", "--version", "--convert"}, Kind::version, {}, "", std::nullopt, ""},
      {{"p", "--verbose"}, Kind::wrong, {}, "", std::nullopt, "unknown option --verbose"},
      {{"p", "--convert=a.pdf"}, Kind::wrong, {}, "", std::nullopt, "unknown option --convert=a.pdf"},
  };
  for (const auto& c : cases) {
    CommandLine line = CommandLine::parse(c.args);
    std::string name;
    for (size_t i = 1; i < c.args.size(); ++i) name += c.args[i] + " ";
    EXPECT_EQ(line.kind, c.kind) << name;
    // The list of things to open is compared for a run only; the other kinds make no promise about
    // it.
    if (line.kind == Kind::run) {
      EXPECT_EQ(line.open, c.open) << name;
    }
    EXPECT_EQ(line.file, c.file) << name;
    EXPECT_EQ(line.page, c.page) << name;
    EXPECT_EQ(line.problem, c.problem) << name;
  }
}

TEST(DocumentCommandLine, UsageNamesEveryOption) {
  const std::string text = usage("velk.dravo.korvel");
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // Both lines must carry the name passed in.
  EXPECT_EQ(text.rfind("Usage: velk.dravo.korvel [FILE or LINK]...\n       velk.dravo.korvel --convert FILE [PAGE]\n", 0),
            0u);
  for (const char* option : {"--convert FILE [PAGE]", "--help", "--version"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vd::files
