// Reads arbitrary text as a ToUnicode CMap, for a one-byte and a two-byte font: no code beyond the
// font's code size, no text that is not valid UTF-8, and the filling never more than the budget.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Text.h"
#include "document/pdf/PDFFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool twoByte : {false, true}) {
    vd::files::PDFFont font;
    font.twoByte = twoByte;
    vd::files::ScanBudget budget;
    budget.bytes = 1 << 20;
    font.parseCMap(text, budget);
    if (budget.bytes > (1u << 20)) __builtin_trap();
    for (const auto& [code, value] : font.toUni) {
      if (code > font.maxCode() || !vd::isValidUTF8(value)) __builtin_trap();
    }
  }
  return 0;
}
