// Colours as the converted page writes them: "#" and six upper-case hexadecimal digits, opaque
// sRGB (opacity comes from the graphics state, never from a colour).
//
// CMYK is converted by the plain formula (no colour management), Lab with fixed D50 formulas,
// everything else by arithmetic. Components outside 0 to 1 are clamped at the very end, and a
// component that is not a number makes its channel 0, so no colour text is ever malformed.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/pdf/CSpace.h"

namespace vd::files {

// CMYK colours of one page by their components written to three decimals. Once it holds
// kMaxCachedColours, further colours are converted without being kept.
using ColorCache = std::map<std::string, std::string>;
inline constexpr size_t kMaxCachedColours = 65536;

// The colour text of red, green and blue from 0 to 1.
std::string rgbText(double r, double g, double b);

// The red, green and blue channels of a colour text; a pair that is no hexadecimal number
// reads 0.
std::array<int, 3> channels(std::string_view text);

// The colour text of the components in the space; none for the colorant "None". Missing
// components make black where the space needs them.
std::optional<std::string> colorText(const CSpace& space, const std::vector<double>& comps,
                                     ColorCache& cache);

}  // namespace vd::files
