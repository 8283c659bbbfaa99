#include "document/pdf/StreamBudget.h"

#include <algorithm>
#include <cstdint>

namespace vd::files {

std::optional<std::string> budgetedStreamData(const PdfObject& stream, ScanBudget& budget) {
  auto room = size_t(std::min<uint64_t>(kMaxStreamBytes, budget.bytes));
  std::optional<std::string> bytes = stream.streamData(room);
  if (bytes) budget.bytes -= std::min<uint64_t>(budget.bytes, bytes->size());
  return bytes;
}

}  // namespace vd::files
