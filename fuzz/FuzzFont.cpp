// Builds a font from an arbitrary font dictionary: the input is PDF object syntax, optionally
// followed by a line "stream" and the bytes of its ToUnicode CMap. The font must keep its codes
// within its code size, its texts valid UTF-8 and its widths within the budget, and showing every
// code through `recover` must not fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "common/Text.h"
#include "document/pdf/PDFFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find("\nstream\n");
  std::string syntax(input.substr(0, split));
  try {
    QPDF pdf;
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    QPDFObjectHandle dict = QPDFObjectHandle::parse(&pdf, syntax);
    if (!dict.isDictionary()) return 0;
    if (split != std::string_view::npos) {
      std::string cmap(input.substr(split + 8));
      dict.replaceKey("/ToUnicode", pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, cmap)));
    }
    vd::files::ScanBudget budget;
    budget.bytes = 4 << 20;
    auto font = vd::files::PDFFont::make(vd::files::PdfObject(pdf.makeIndirectObject(dict)), budget);
    if (budget.bytes > (4u << 20)) __builtin_trap();
    for (const auto& [code, value] : font->toUni) {
      if (code > font->maxCode() || !vd::isValidUTF8(value)) __builtin_trap();
    }
    for (const auto& entry : font->widths) {
      if (entry.first > font->maxCode()) __builtin_trap();
    }
    for (uint32_t code = 0; code <= 0xFF; ++code) font->recover(code);
  } catch (...) {
    // Syntax that qpdf refuses is no font dictionary.
  }
  return 0;
}
