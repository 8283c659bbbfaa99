// Cutting a drawn part's path text into its tokens.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vd::companion::GradTemplate {

// Byte length of the line break at text[i] (LF, CR, vertical tab, form feed, U+0085, U+2028,
// U+2029; CR LF counts as two separate breaks), or 0 when there is none.
size_t lineBreakAt(std::string_view text, size_t i);

// The tokens of a drawn part: the pieces between spaces, tabs and line breaks, empty ones dropped.
// The views point into `part`.
std::vector<std::string_view> styleTokens(std::string_view part);

}  // namespace vd::companion::GradTemplate
