// The built-in encoding of a font program embedded in a PDF (FontFile, FontFile2, FontFile3), read
// with FreeType: the glyph name that each one-byte code selects. Type 1 and CFF programs carry an
// encoding of their own; a TrueType program's codes go through its symbol or Macintosh character
// map, and glyphs without a name in the program take a "uniXXXX" name from its Unicode map.
//
// Pure over the bytes given; safe on several threads at once (each call has its own FreeType
// library). A program FreeType cannot read gives nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files {

using CodeNames = std::array<std::string, 256>;

std::optional<CodeNames> builtInEncoding(std::string_view program);

// The built-in encodings read so far in one document, by the identity of the program's stream:
// the pages of a document share their fonts' programs, which then are read once.
using ProgramEncodings = std::map<int64_t, std::optional<CodeNames>>;

}  // namespace vd::files
