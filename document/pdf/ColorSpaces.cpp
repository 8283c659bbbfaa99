// Colour spaces from names and objects of the content being scanned.
#include <string>

#include "document/pdf/PDFToSVG.h"
#include "document/pdf/BudgetedData.h"

namespace vd::files {

namespace {

// Every step from a name to its resource and from an array to an element's space counts, so
// spaces that refer to themselves end as DeviceRGB.
constexpr int maxSpaceDepth = 6;

}  // namespace

CSpace PDFToSVG::spaceNamed(std::string_view spaceName, PdfScanner& scanner, int level) {
  if (spaceName == "DeviceGray" || spaceName == "G" || spaceName == "CalGray") return CSpace::gray();
  if (spaceName == "DeviceRGB" || spaceName == "RGB" || spaceName == "CalRGB") return CSpace::rgb();
  if (spaceName == "DeviceCMYK" || spaceName == "CMYK") return CSpace::cmyk();
  if (spaceName == "Pattern") return CSpace::pattern();
  std::optional<PdfObject> named = resource(scanner, "ColorSpace", spaceName);
  return named ? spaceFrom(*named, scanner, level + 1) : CSpace::rgb();
}

CSpace PDFToSVG::spaceFrom(const PdfObject& object, PdfScanner& scanner, int level) {
  if (level > maxSpaceDepth) return CSpace::rgb();
  if (auto spaceName = object.name()) return spaceNamed(*spaceName, scanner, level + 1);
  std::optional<int64_t> id = object.identity();
  if (!id) return parseSpace(object, scanner, level);
  if (auto hit = spaceCache.find(*id); hit != spaceCache.end()) return hit->second;
  CSpace space = parseSpace(object, scanner, level);
  spaceCache.emplace(*id, space);
  return space;
}

CSpace PDFToSVG::parseSpace(const PdfObject& object, PdfScanner& scanner, int level) {
  if (!object.isArray() || object.size() == 0) return CSpace::rgb();

  const std::string family = object.at(0).name().value_or("");
  const PdfObject el1 = object.at(1), el2 = object.at(2), el3 = object.at(3);
  auto parse = [&](const PdfObject& element, CSpace absent) {
    return element.isNull() ? absent : spaceFrom(element, scanner, level + 1);
  };
  auto tint = [&](const PdfObject& element) -> std::optional<PDFFunc> {
    return element.isNull() ? std::nullopt : PDFFunc::from(element, scanner.budget());
  };

  if (family == "ICCBased") {
    PdfObject dict = el1.isStream() ? el1.dictionary() : PdfObject();
    if (dict.isNull()) return CSpace::rgb();
    int64_t n = dict.get("N").integer().value_or(3);
    return n == 1 ? CSpace::gray() : n == 4 ? CSpace::cmyk() : CSpace::rgb();
  }
  if (family == "CalGray") return CSpace::gray();
  if (family == "CalRGB") return CSpace::rgb();
  if (family == "Lab") return CSpace::lab();
  if (family == "Indexed") {
    CSpace::Indexed indexed{parse(el1, CSpace::rgb()), el2.integer().value_or(0), {}};
    indexed.lookup = budgetedData(el3, scanner.budget()).value_or("");
    return CSpace(std::move(indexed));
  }
  if (family == "Separation") {
    std::string colorant = el1.name().value_or("");
    if (colorant == "All") {
      // Every colorant at once: tint t paints gray 1 - t.
      return CSpace(CSpace::Separation{CSpace::gray(), PDFFunc(PDFFunc::Exponential{{1.0}, {0.0}, 1.0, {}}),
                                       false});
    }
    return CSpace(CSpace::Separation{parse(el2, CSpace::gray()), tint(el3), colorant == "None"});
  }
  if (family == "DeviceN") {
    int64_t colorants = el1.isArray() ? int64_t(el1.size()) : 1;
    return CSpace(CSpace::DeviceN{parse(el2, CSpace::cmyk()), tint(el3), colorants});
  }
  if (family == "Pattern") return CSpace::pattern();
  return spaceNamed(family, scanner, level + 1);
}

}  // namespace vd::files
