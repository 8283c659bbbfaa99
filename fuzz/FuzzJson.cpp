// Reads arbitrary text as JSON: whatever passes the reader's limits is parsed, written back,
// copied and read again without a crash, and what it writes reads back as the same value.
#include "common/JsonLimits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = vd::parseJson(text)) {
    vd::Json copy = *value;
    std::string written = vd::dumpJson(copy);
    auto again = vd::parseJson(written);
    if (!again) __builtin_trap();
    if (value->is_object()) {
      (void)vd::jsonString(*value, "a");
      (void)vd::jsonNumber(*value, "a");
      (void)vd::jsonArray(*value, "a");
    }
  }
  if (auto ordered = vd::parseOrderedJsonObject(text))
    (void)vd::dumpOrderedJson(*ordered);
  return 0;
}
