#include "document/pdf/PDFToSVG.h"

namespace vd::files {

std::vector<double> PDFToSVG::nums(PdfScanner& scanner, int n) {
  std::vector<double> values(static_cast<size_t>(std::max(n, 0)), 0.0);
  for (size_t i = values.size(); i-- > 0;) values[i] = scanner.popNumber().value_or(0.0);
  return values;
}

std::vector<PdfObject> PDFToSVG::popAll(PdfScanner& scanner) {
  std::vector<PdfObject> operands(scanner.operandCount());
  for (size_t i = operands.size(); i-- > 0;) operands[i] = *scanner.popObject();
  return operands;
}

std::optional<std::string> PDFToSVG::name(const PdfObject& object) { return object.name(); }

std::optional<double> PDFToSVG::number(const PdfObject& object) { return object.number(); }

std::optional<Affine> PDFToSVG::matrix(const PdfObject& object) {
  std::vector<double> m = object.numbers();
  if (m.size() != 6) return std::nullopt;
  return Affine{m[0], m[1], m[2], m[3], m[4], m[5]};
}

std::optional<PdfObject> PDFToSVG::resource(PdfScanner& scanner, std::string_view category,
                                            std::string_view resourceName) const {
  return scanner.content().resource(category, resourceName);
}

}  // namespace vd::files
