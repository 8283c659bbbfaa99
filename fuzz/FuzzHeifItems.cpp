// The HEIF item reader fed arbitrary bytes: the items read, then measured against the picture
// budgets as they are before libheif may decode a file. Nothing here decodes, so every input is
// quick; the reader's work must stay linear in the input's size, whatever its items say.
#include "document/services/pictures/HeifItems.h"

#include <cstddef>
#include <cstdint>

using namespace vd::files::Img::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto items = readHeifItems(std::string_view(reinterpret_cast<const char*>(data), size));
  // Planes of one byte a sample, or two for deeper pictures.
  if (items) heifWithinBudget(*items, size % 2 ? 8 : 4);
  return 0;
}
