// The colour and number texts of the gradient templates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd::companion::GradTemplate {

// A colour text as six upper-case hex digits without "#": surrounding spaces and one leading
// "#" are dropped, three hex digits are doubled ("#abc" gives "AABBCC"), and anything that is not
// three or six hex digits gives "000000".
std::string hex(std::string_view text);

// A number as the add-in reads it: whole values without a point ("2"), others with at most four
// decimals and no trailing zeros ("0.25", "0.1235", "-0" for -0.00001); never in the locale's form.
std::string fmt(double value);

// A number text with "," or "." as the decimal mark, read as the C library reads a floating-point
// literal (so "0x1p2" is 4 and "1e-400" is 0); nothing unless the whole text reads and the value
// is finite.
std::optional<double> number(std::string_view text);

}  // namespace vd::companion::GradTemplate
