// Data read on behalf of a page's content beyond the content itself (function samples and
// programs, colour lookup tables), counted against the page's byte budget like the content.
#pragma once

#include <optional>
#include <string>

#include "document/pdf/PdfObject.h"
#include "document/pdf/PdfScanner.h"

namespace vd::files {

// A string's bytes or a stream's decoded data, cut at `limit` and at what the budget has left,
// which shrinks by what was read. Nothing for other objects and for a stream whose filters cannot
// be undone.
std::optional<std::string> budgetedData(const PdfObject& object, ScanBudget& budget,
                                        size_t limit = kMaxStreamBytes);

}  // namespace vd::files
