// Cutting a drawn part's path text into its tokens.
#pragma once

#include <string_view>
#include <vector>

namespace vd::companion::GradTemplate {

// The tokens of a drawn part: the pieces between spaces, tabs and line breaks (LF, CR, vertical
// tab, form feed, U+0085, U+2028, U+2029), empty ones dropped. The views point into `part`.
std::vector<std::string_view> styleTokens(std::string_view part);

}  // namespace vd::companion::GradTemplate
