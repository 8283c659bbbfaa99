// Numbers as a PDF writes them: an optional sign, digits and an optional point ("12", "-.5",
// "3."). Read without the locale.
#pragma once

#include <string_view>

namespace vd::files {

// The longest number at the start of `text`; 0 when there is none. Values beyond the range of a
// double read as infinities; callers that need finite values check.
double parsePdfNumber(std::string_view text);

}  // namespace vd::files
