#include "companion/CommandLine.h"

#include <gtest/gtest.h>

namespace vd::companion {
namespace {

TEST(CommandLine, TakesOneLinkAndTwoOptions) {
  using Kind = CommandLine::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::optional<std::string> link;
    std::string problem;
  };
  const Case cases[] = {
      {{"velkdravo"}, Kind::run, std::nullopt, ""},
      {{"velkdravo", "qivdra://draw?g=1"}, Kind::run, "qivdra://draw?g=1", ""},
      {{"velkdravo", ""}, Kind::run, std::nullopt, ""},
      {{"velkdravo", "", "qivdra://open"}, Kind::run, "qivdra://open", ""},
      {{"velkdravo", "qivdra://open", "qivdra://status"}, Kind::run, "qivdra://open", ""},
      {{"velkdravo", "--help"}, Kind::help, std::nullopt, ""},
      {{"velkdravo", "qivdra://open", "-h"}, Kind::help, std::nullopt, ""},
      {{"velkdravo", "--version", "--help"}, Kind::version, std::nullopt, ""},
      {{"velkdravo", "--port=1"}, Kind::wrong, std::nullopt, "unknown option --port=1"},
      {{"velkdravo", "-"}, Kind::wrong, std::nullopt, "unknown option -"},
      {{"velkdravo", "--bogus", "--help"}, Kind::wrong, std::nullopt, "unknown option --bogus"},
      {{}, Kind::run, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    CommandLine line = CommandLine::parse(c.args);
    const std::string name = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(line.kind, c.kind) << name;
    EXPECT_EQ(line.link, c.link) << name;
    EXPECT_EQ(line.problem, c.problem) << name;
  }
}

TEST(CommandLine, UsageNamesEveryOption) {
  const std::string text = usage("velkdravo");
  EXPECT_EQ(text.rfind("Usage: velkdravo [LINK]\n", 0), 0u);
  for (const char* option : {"--help", "--version"}) EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vd::companion
