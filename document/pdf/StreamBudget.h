// Stream data read on behalf of a page's content (function samples and programs, colour lookup
// tables), counted against the page's byte budget like the content itself.
#pragma once

#include <optional>
#include <string>

#include "document/pdf/PdfObject.h"
#include "document/pdf/PdfScanner.h"

namespace vd::files {

// The stream's decoded data, cut at what the budget has left, which shrinks by what was read.
// Nothing when the object is no stream or its filters cannot be undone.
std::optional<std::string> budgetedStreamData(const PdfObject& stream, ScanBudget& budget);

}  // namespace vd::files
