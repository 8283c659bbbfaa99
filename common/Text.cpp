#include "common/Text.h"

#include <algorithm>
#include <cstdint>

namespace vd {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t sequenceLength(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  unsigned char c1 = b(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return 0;                // overlong
  if (c == 0xED && c1 >= 0xA0) return 0;               // surrogates
  if (c == 0xF0 && c1 < 0x90) return 0;                // overlong
  if (c == 0xF4 && c1 >= 0x90) return 0;               // above U+10FFFF
  return n;
}

// Byte length of a Unicode space separator or a tab starting at s[i], else 0.
size_t spaceSeparatorAt(std::string_view s, size_t i) {
  auto at = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq ? seq.size() : 0; };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t') return 1;
  if (c == 0xC2) return at("\xC2\xA0");
  if (c == 0xE1) return at("\xE1\x9A\x80");
  if (c == 0xE3) return at("\xE3\x80\x80");
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
    unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xAF) return 3;
  }
  if (c == 0xE2) return at("\xE2\x81\x9F");
  return 0;
}

// Byte length of a Unicode space or line separator starting at s[i], else 0.
size_t unicodeSpaceAt(std::string_view s, size_t i) {
  auto at = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq ? seq.size() : 0; };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= '\t' && c <= '\r') return 1;
  if (size_t n = spaceSeparatorAt(s, i)) return n;
  return at("\xC2\x85") + at("\xE2\x80\xA8") + at("\xE2\x80\xA9");
}

// `text` without the characters that `spaceAt` measures at either end.
std::string_view trimWith(std::string_view text, size_t (*spaceAt)(std::string_view, size_t)) {
  size_t start = 0;
  while (start < text.size()) {
    size_t n = spaceAt(text, start);
    if (!n) break;
    start += n;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last character, then test it.
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    size_t n = spaceAt(text, k);
    if (n != end - k) break;
    end = k;
  }
  return text.substr(start, end - start);
}

}  // namespace

std::vector<std::string> split(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos || sep.empty()) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

std::vector<std::string> split(std::string_view text, char sep) {
  return split(text, std::string_view(&sep, 1));
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    size_t sepLen = 0;
    if (text[i] == '\r') sepLen = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    else if (text[i] == '\n') sepLen = 1;
    else if (text.substr(i, 2) == "\xC2\x85") sepLen = 2;
    else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") sepLen = 3;
    if (sepLen) {
      out.emplace_back(text.substr(start, i - start));
      i += sepLen;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& pieces, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += sep;
    out += pieces[i];
  }
  return out;
}

std::string_view trim(std::string_view text) { return trimWith(text, unicodeSpaceAt); }

std::string_view trimSpaces(std::string_view text) { return trimWith(text, spaceSeparatorAt); }

std::string prefixChars(std::string_view text, size_t count) {
  size_t i = 0;
  while (i < text.size() && count > 0) {
    size_t n = sequenceLength(text, i);
    i += n ? n : 1;
    --count;
  }
  return std::string(text.substr(0, i));
}

size_t countChars(std::string_view text) {
  size_t i = 0, count = 0;
  while (i < text.size()) {
    size_t n = sequenceLength(text, i);
    i += n ? n : 1;
    ++count;
  }
  return count;
}

std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string upperASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

bool isValidUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = sequenceLength(text, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string validUTF8(std::string_view text) {
  if (isValidUTF8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    size_t n = sequenceLength(text, i);
    if (n) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

namespace {

// Whether one whole UTF-8 sequence is a character that breaks or garbles a line: C0, DEL, C1,
// U+2028 or U+2029.
bool breaksLine(std::string_view one) {
  unsigned char lead = static_cast<unsigned char>(one[0]);
  return (one.size() == 1 && (lead < 0x20 || lead == 0x7F)) ||
         (one.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(one[1]) < 0xA0) ||
         one == "\xE2\x80\xA8" || one == "\xE2\x80\xA9";
}

}  // namespace

std::string oneLine(std::string_view text, size_t maxChars) {
  std::string valid = validUTF8(text);
  std::string out;
  out.reserve(std::min(valid.size(), maxChars));
  size_t kept = 0;
  for (size_t i = 0; i < valid.size() && kept < maxChars; ++kept) {
    size_t n = sequenceLength(valid, i);
    std::string_view one(valid.data() + i, n);
    if (breaksLine(one)) out.push_back(' ');
    else out.append(one);
    i += n;
  }
  return out;
}

std::string escapedLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto hexByte = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  };
  for (size_t i = 0; i < text.size();) {
    size_t n = sequenceLength(text, i);
    if (n == 0) {  // a byte that starts no UTF-8 sequence
      hexByte(static_cast<unsigned char>(text[i++]));
      continue;
    }
    std::string_view one = text.substr(i, n);
    size_t at = i;
    i += n;
    if (one == "\\") {
      out += "\\\\";
    } else if (!breaksLine(one)) {
      out.append(one);
    } else if (one == "\n") {
      out += "\\n";
    } else if (one == "\r") {
      out += "\\r";
    } else if (one == "\t") {
      out += "\\t";
    } else if (n == 1) {
      hexByte(static_cast<unsigned char>(one[0]));
    } else {
      char32_t c = nextScalar(text, at);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  return out;
}

char32_t nextScalar(std::string_view text, size_t& i) {
  size_t n = sequenceLength(text, i);
  auto b = [&](size_t k) { return char32_t(static_cast<unsigned char>(text[i + k])); };
  char32_t c;
  switch (n) {
    case 1: c = b(0); break;
    case 2: c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    case 4: c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
    default: c = 0xFFFD; n = 1; break;
  }
  i += n;
  return c;
}

void appendUTF8(std::string& to, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    to += char(c);
  } else if (c < 0x800) {
    to += char(0xC0 | (c >> 6));
    to += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    to += char(0xE0 | (c >> 12));
    to += char(0x80 | ((c >> 6) & 0x3F));
    to += char(0x80 | (c & 0x3F));
  } else {
    to += char(0xF0 | (c >> 18));
    to += char(0x80 | ((c >> 12) & 0x3F));
    to += char(0x80 | ((c >> 6) & 0x3F));
    to += char(0x80 | (c & 0x3F));
  }
}

}  // namespace vd
