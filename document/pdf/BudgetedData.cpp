#include "document/pdf/BudgetedData.h"

#include <algorithm>
#include <cstdint>

namespace vd::files {

std::optional<std::string> budgetedData(const PdfObject& object, ScanBudget& budget, size_t limit) {
  auto room = size_t(std::min<uint64_t>(limit, budget.bytes));
  std::optional<std::string> bytes;
  if (object.isString()) {
    // A spent budget reads nothing more, so a table used again and again stops costing.
    bytes = room == 0 ? std::string() : object.string();
    if (bytes && bytes->size() > room) bytes->resize(room);
  } else {
    bytes = object.streamData(room);
  }
  if (bytes) budget.bytes -= std::min<uint64_t>(budget.bytes, bytes->size());
  return bytes;
}

}  // namespace vd::files
