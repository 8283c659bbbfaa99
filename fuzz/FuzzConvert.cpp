// Feeds arbitrary bytes to the PDF converter: it must never crash, hang, leak or write SVG that
// holds a number it cannot print.
#include "document/pdf/PDFToSVG.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A form tree that spends a whole page budget takes seconds; a smaller budget keeps each run short
// and reaches the same code.
vd::files::ScanBudget fuzzBudget() {
  vd::files::ScanBudget budget;
  budget.operations = 50'000;
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vd::files::ScanBudget budget = fuzzBudget();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& page : vd::files::PDFToSVG::convert(bytes, 60, budget)) {
    const std::string& svg = page["svg"].get_ref<const std::string&>();
    if (svg.find("nan") != std::string::npos || svg.find("inf") != std::string::npos) std::abort();
  }
  return 0;
}
