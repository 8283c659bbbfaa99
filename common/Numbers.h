// Locale-free reading and writing of numbers.
//
// Everything that goes into JSON, SVG, XML, logs or PowerPoint texts is formatted here, and every
// number read from outside text is parsed here, so the user's locale can never change data.
// Nothing here allocates except the formatting results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vd {

// A whole decimal number: optional sign ("+" or "-"), then digits only. No spaces, no
// fraction, no exponent; nothing may follow. Out of range gives nothing.
std::optional<int64_t> parseInt(std::string_view text);

// An unsigned decimal number: optional "+", then digits only; a "-" is refused.
std::optional<uint64_t> parseUnsigned(std::string_view text);

// A decimal floating number in the C locale: optional sign, digits with an optional fraction,
// an optional exponent; "inf" and "nan" are refused. Nothing may follow.
std::optional<double> parseDouble(std::string_view text);

// Like parseDouble, but reads the longest number at the start of the text and reports how many
// bytes it used (0 when there is none). Leading whitespace is not skipped.
std::optional<double> parseDoublePrefix(std::string_view text, size_t* used);

// A floating-point literal as the C library reads one in the C locale: decimal or hexadecimal,
// an optional sign, "inf", "infinity" and "nan" in any case; a value beyond the double range
// reads as an infinity. Unlike strtod, leading white space (a line break too) is refused, and
// nothing may follow. The result may be non-finite: callers that need a finite value check it.
std::optional<double> parseFloatLiteral(std::string_view text);

// The shortest text that reads back as the same double ("0.1", "12", "-3.5e-07").
// Non-finite values are written as "0" so they never reach a file format.
std::string formatShortest(double value);

// At most `decimals` digits after the point, trailing zeros and a trailing point removed,
// "-0" written as "0" ("1.5", "2", "0.333").
std::string formatTrimmed(double value, int decimals);

// Exactly `decimals` digits after the point ("1.50").
std::string formatFixed(double value, int decimals);

std::string formatInt(int64_t value);

}  // namespace vd
