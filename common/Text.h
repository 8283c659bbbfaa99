// Text helpers shared by every program: splitting, trimming, UTF-8 aware prefixes and case.
// All work on UTF-8 bytes without the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// Splits at every occurrence of `sep`; n separators give n+1 pieces ("" gives one empty piece).
std::vector<std::string> split(std::string_view text, std::string_view sep);
std::vector<std::string> split(std::string_view text, char sep);

// Splits into lines at LF, CR, CR LF and the Unicode separators U+0085, U+2028, U+2029.
// Separators are dropped; a final separator does not make an empty last line.
std::vector<std::string> splitLines(std::string_view text);

std::string join(const std::vector<std::string>& pieces, std::string_view sep);

// Removes white space at both ends: ASCII spaces, tabs and line breaks, and the Unicode spaces
// and separators (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim(std::string_view text);

// Removes only the Unicode space separators (U+0020, U+00A0, U+1680, U+2000..U+200A, U+202F,
// U+205F, U+3000) and tabs at both ends; line breaks and other controls stay.
std::string_view trimSpaces(std::string_view text);

// The first `count` characters (code points) of the text; never cuts a UTF-8 sequence.
std::string prefixChars(std::string_view text, size_t count);

// Number of code points in valid UTF-8 (each stray byte counts as one).
size_t countChars(std::string_view text);

// ASCII lower and upper case; other bytes unchanged.
std::string lowerASCII(std::string_view text);
std::string upperASCII(std::string_view text);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

// Replaces every occurrence of `from` (not empty) by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string validUTF8(std::string_view text);
bool isValidUTF8(std::string_view text);

// Text from outside made safe for one log line: valid UTF-8 whose line breaks and other control
// characters (C0, DEL, C1, U+2028, U+2029) each became a space, cut after `maxChars` characters
// without splitting one. An outside party can then neither forge further lines nor flood the log.
std::string oneLine(std::string_view text, size_t maxChars = SIZE_MAX);

// Text made into one line that still says what it held, for the log: each line break, tab and
// other control character (C0, DEL, C1, U+2028, U+2029) is written as an escape (\n, \r, \t,
// else \xNN or \uNNNN), each byte that starts no UTF-8 sequence as \xNN, and a backslash as \\,
// so that every escape reads back one way. The result is valid UTF-8 and holds no line break.
std::string escapedLine(std::string_view text);

// The scalar whose UTF-8 sequence starts at text[i], and i moved past it; a byte that starts no
// valid sequence reads as U+FFFD and moves i by one. i must be below text.size().
char32_t nextScalar(std::string_view text, size_t& i);

// Appends the UTF-8 sequence of a scalar; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendUTF8(std::string& to, char32_t scalar);

}  // namespace vd
