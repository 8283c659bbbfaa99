// Feeds arbitrary bytes to the PDF converter: it must never crash, hang, leak or write SVG that
// holds a number it cannot print, invalid UTF-8 or a control character XML refuses.
#include "common/Text.h"
#include "document/pdf/PDFToSVG.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A form tree that spends a whole page budget takes seconds; a smaller budget keeps each run short
// and reaches the same code.
vd::files::ScanBudget fuzzBudget() {
  vd::files::ScanBudget budget;
  budget.operations = 50'000;
  return budget;
}

// The markup of the SVG without the texts of <text> elements and without the font names, which
// come from the file and may spell anything.
std::string numbersAndNames(const std::string& svg) {
  std::string markup;
  bool inText = false;
  for (size_t i = 0; i < svg.size(); ++i) {
    char c = svg[i];
    if (c == '<') inText = false;
    if (!inText) markup += c;
    if (c == '>') inText = true;
  }
  for (const char* key : {"font-family=\"", "data-ps=\""}) {
    for (size_t at = markup.find(key); at != std::string::npos; at = markup.find(key, at + 1)) {
      size_t start = at + std::string(key).size();
      size_t end = markup.find('"', start);
      if (end != std::string::npos) markup.erase(start, end - start);
    }
  }
  return markup;
}

bool xmlClean(const std::string& svg) {
  if (!vd::isValidUTF8(svg)) return false;
  for (size_t i = 0; i < svg.size();) {
    char32_t c = vd::nextScalar(svg, i);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vd::files::ScanBudget budget = fuzzBudget();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& page : vd::files::PDFToSVG::convert(bytes, 60, budget)) {
    const std::string& svg = page["svg"].get_ref<const std::string&>();
    std::string markup = numbersAndNames(svg);
    if (markup.find("nan") != std::string::npos || markup.find("inf") != std::string::npos) std::abort();
    if (!xmlClean(svg)) std::abort();
  }
  return 0;
}
