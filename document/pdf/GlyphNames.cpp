#include "document/pdf/PDFFont.h"

#include "common/Text.h"
#include "document/pdf/GlyphTables.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace vd::files {
namespace {

// Glyph names whose text is not the name itself. Letters need no entry: one-character names stand
// for themselves.
const std::map<std::string_view, char32_t>& names() {
  static const std::map<std::string_view, char32_t> table{
      {"space", 0x20},        {"exclam", 0x21},      {"quotedbl", 0x22},    {"numbersign", 0x23},
      {"dollar", 0x24},       {"percent", 0x25},     {"ampersand", 0x26},   {"quotesingle", 0x27},
      {"parenleft", 0x28},    {"parenright", 0x29},  {"asterisk", 0x2A},    {"plus", 0x2B},
      {"comma", 0x2C},        {"hyphen", 0x2D},      {"period", 0x2E},      {"slash", 0x2F},
      {"zero", 0x30},         {"one", 0x31},         {"two", 0x32},         {"three", 0x33},
      {"four", 0x34},         {"five", 0x35},        {"six", 0x36},         {"seven", 0x37},
      {"eight", 0x38},        {"nine", 0x39},        {"colon", 0x3A},       {"semicolon", 0x3B},
      {"less", 0x3C},         {"equal", 0x3D},       {"greater", 0x3E},     {"question", 0x3F},
      {"at", 0x40},           {"bracketleft", 0x5B}, {"backslash", 0x5C},   {"bracketright", 0x5D},
      {"underscore", 0x5F},   {"quoteright", 0x2019}, {"quoteleft", 0x2018}, {"endash", 0x2013},
      {"emdash", 0x2014},     {"bullet", 0x2022},    {"ellipsis", 0x2026},  {"copyright", 0xA9},
      {"registered", 0xAE},
  };
  return table;
}

// The Latin ligatures of Type 1 fonts (TeX documents name them in their Differences), spelled
// with their letters so the words stay searchable and editable.
const std::map<std::string_view, std::string_view>& ligatures() {
  static const std::map<std::string_view, std::string_view> table{
      {"ff", "ff"}, {"fi", "fi"}, {"fl", "fl"}, {"ffi", "ffi"}, {"ffl", "ffl"}};
  return table;
}

// The hexadecimal number that is all of `digits`, when it is a Unicode scalar value.
std::optional<char32_t> hexScalar(std::string_view digits) {
  uint32_t value = 0;
  if (digits.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return char32_t(value);
}

std::string text(char32_t c) {
  std::string s;
  appendUTF8(s, c);
  return s;
}

// The Adobe Glyph List's text of a name.
std::optional<std::string_view> glyphList(std::string_view name) {
  const glyphs::GlyphEntry* first = glyphs::kGlyphList;
  const glyphs::GlyphEntry* last = first + glyphs::kGlyphListSize;
  auto found = std::lower_bound(first, last, name,
                                [](const glyphs::GlyphEntry& e, std::string_view n) { return e.name < n; });
  if (found == last || found->name != name) return std::nullopt;
  return std::string_view(found->text);
}

// The text of a name without variant suffix or ligature parts.
std::optional<std::string> component(std::string_view name) {
  auto known = names().find(name);
  if (known != names().end()) return text(known->second);
  auto ligature = ligatures().find(name);
  if (ligature != ligatures().end()) return std::string(ligature->second);
  // A name of one character stands for it; the bytes of a name need not be UTF-8.
  if (name.size() <= 4 && isValidUTF8(name) && countChars(name) == 1) return std::string(name);
  if (auto listed = glyphList(name)) return std::string(*listed);
  if (name.size() >= 7 && name.substr(0, 3) == "uni") {
    // Groups of four digits, one character each; a tail that is no whole group leaves the first.
    std::string all;
    size_t i = 3;
    for (; i + 4 <= name.size(); i += 4) {
      auto c = hexScalar(name.substr(i, 4));
      if (!c) break;
      appendUTF8(all, *c);
    }
    if (i == name.size()) return all;
    if (auto c = hexScalar(name.substr(3, 4))) return text(*c);
    return std::nullopt;
  }
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    if (auto c = hexScalar(name.substr(1))) return text(*c);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PDFFont::glyphUnicode(std::string_view name) {
  if (auto text = component(name)) return text;
  // "a.sc", "uni0628.init": what follows the first full stop names a variant of the same text.
  size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) return glyphUnicode(name.substr(0, dot));
  // "f_f_i", "lam_alef": a ligature names its parts.
  if (name.find('_') == std::string_view::npos) return std::nullopt;
  std::string joined;
  for (const std::string& part : split(name, '_')) {
    auto text = component(part);
    if (!text) return std::nullopt;
    joined += *text;
  }
  return joined;
}

std::optional<std::string> PDFFont::winAnsi(int64_t code) {
  if ((code >= 32 && code <= 126) || (code >= 160 && code <= 255)) return text(char32_t(code));
  switch (code) {
    case 128: return text(0x20AC);
    case 133: return text(0x2026);
    case 145: return text(0x2018);
    case 146: return text(0x2019);
    case 147: return text(0x201C);
    case 148: return text(0x201D);
    case 149: return text(0x2022);
    case 150: return text(0x2013);
    case 151: return text(0x2014);
    case 153: return text(0x2122);
    default: return std::nullopt;
  }
}

}  // namespace vd::files
