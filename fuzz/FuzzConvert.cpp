// Feeds arbitrary bytes to the PDF converter with the budgets real pages get: it must never crash,
// hang, leak or write SVG that holds a number it cannot print.
#include "document/pdf/PDFToSVG.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& page : vd::files::PDFToSVG::convert(bytes, 60)) {
    const std::string& svg = page["svg"].get_ref<const std::string&>();
    if (svg.find("nan") != std::string::npos || svg.find("inf") != std::string::npos) std::abort();
  }
  return 0;
}
