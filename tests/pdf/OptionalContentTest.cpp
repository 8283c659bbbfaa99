#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace vd::test {
namespace {

// The texts a page shows under a default configuration. The page writes "a", "b" and "c" in the
// groups A, B and C that /OCGs lists, "d" in a group D that it does not list, and "e" outside
// optional content; "@A" and so on in the configuration stand for the groups' references.
std::vector<std::string> shown(const std::string& configuration) {
  PdfFixture pdf;
  std::map<std::string, std::string> group;
  for (const char* name : {"A", "B", "C", "D"}) group[name] = pdf.object(std::string("<< /Type /OCG /Name (") + name + ") >>");
  std::string d = configuration;
  for (const auto& [name, reference] : group) {
    for (size_t at; (at = d.find("@" + name)) != std::string::npos;) d.replace(at, 2, reference);
  }
  pdf.catalog("OCProperties", "<< /OCGs [" + group["A"] + " " + group["B"] + " " + group["C"] + "] /D " + d + " >>");
  std::string font = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.page("BT /F1 10 Tf /OC /A BDC 0 700 Td (a) Tj EMC /OC /B BDC 0 -20 Td (b) Tj EMC "
           "/OC /C BDC 0 -20 Td (c) Tj EMC /OC /D BDC 0 -20 Td (d) Tj EMC 0 -20 Td (e) Tj ET",
           "<< /Font << /F1 " + font + " >> /Properties << /A " + group["A"] + " /B " + group["B"] + " /C " +
               group["C"] + " /D " + group["D"] + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  return records.size() == 1 ? texts(records[0]) : std::vector<std::string>{"no page"};
}

TEST(OptionalContent, DefaultConfigurationHidesItsGroups) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* configuration;
    Texts texts;
  };
  const Case cases[] = {
      {"<< >>", {"a", "b", "c", "d", "e"}},
      {"<< /OFF [@B] >>", {"a", "c", "d", "e"}},
      {"<< /BaseState /ON /OFF [@B @C] /ON [@C] >>", {"a", "d", "e"}},
      {"<< /BaseState /Unchanged /OFF [@A] >>", {"b", "c", "d", "e"}},
      // Everything /OCGs lists is off unless /ON turns it on; a group it does not list keeps
      // showing, and /OFF still wins over /ON.
      {"<< /BaseState /OFF /ON [@B] >>", {"b", "d", "e"}},
      {"<< /BaseState /OFF >>", {"d", "e"}},
      {"<< /BaseState /OFF /ON [@A @B 7 (x)] /OFF [@A] >>", {"b", "d", "e"}},
      {"<< /BaseState (OFF) /OFF [@C] >>", {"a", "b", "d", "e"}},
      {"<< /BaseState /OFF /ON @A >>", {"d", "e"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.configuration), c.texts) << c.configuration;
}

}  // namespace
}  // namespace vd::test
