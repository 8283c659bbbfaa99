#include "document/pdf/PDFFont.h"

#include "common/Text.h"

#include <vector>

namespace vd::files {
namespace {

// A range wider than this is ignored, as a mistake or an attack rather than a real mapping.
constexpr uint64_t kMaxRangeSpan = 69999;
// Hexadecimal codes longer than this are no number.
constexpr size_t kMaxCodeDigits = 16;

enum class Kind { hex, open, close, word, end };

struct Token {
  Kind kind = Kind::end;
  std::string_view text;  // the digits of a hex string (blanks included), or the word
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
  return isSpace(c) || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')' || c == '/' ||
         c == '{' || c == '}' || c == '%';
}

// The PostScript tokens of a CMap, as far as mappings need them: hex strings, array brackets and
// words. Names, literal strings, dictionaries, procedures and comments are passed over.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : s_(text) {}

  Token next() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (isSpace(c)) {
        ++i_;
      } else if (c == '%') {
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
      } else if (c == '<' && i_ + 1 < s_.size() && s_[i_ + 1] == '<') {
        i_ += 2;
      } else if (c == '>' ) {
        ++i_;  // the end of a dictionary, or a stray bracket
      } else if (c == '<') {
        size_t close = s_.find('>', i_ + 1);
        if (close == std::string_view::npos) {
          i_ = s_.size();  // an unfinished hex string is dropped
          break;
        }
        Token t{Kind::hex, s_.substr(i_ + 1, close - i_ - 1)};
        i_ = close + 1;
        return t;
      } else if (c == '[') {
        ++i_;
        return {Kind::open, {}};
      } else if (c == ']') {
        ++i_;
        return {Kind::close, {}};
      } else if (c == '(') {
        skipString();
      } else {
        size_t start = i_;
        ++i_;  // a name's slash, a brace or the word's first character
        while (i_ < s_.size() && !isDelimiter(s_[i_])) ++i_;
        if (c == '/' || c == '{' || c == '}' || c == ')') continue;
        return {Kind::word, s_.substr(start, i_ - start)};
      }
    }
    return {Kind::end, {}};
  }

 private:
  void skipString() {
    int depth = 0;
    for (; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '\\') {
        ++i_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        ++i_;
        return;
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex digits of a token with blanks removed; none when anything else is in it.
std::optional<std::string> digitsOf(std::string_view token) {
  std::string digits;
  for (char c : token) {
    if (isSpace(c)) continue;
    if (hexValue(c) < 0) return std::nullopt;
    digits += c;
  }
  return digits;
}

// A code: the token read whole as a hexadecimal number.
std::optional<uint64_t> codeOf(std::string_view token) {
  auto digits = digitsOf(token);
  if (!digits || digits->empty() || digits->size() > kMaxCodeDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : *digits) value = (value << 4) | uint64_t(hexValue(c));
  return value;
}

// UTF-16 code units: groups of four digits; a group that is no number is skipped, and one to
// three digits left over are ignored.
std::vector<char16_t> unitsOf(std::string_view token) {
  std::vector<char16_t> units;
  for (size_t i = 0; i + 4 <= token.size(); i += 4) {
    uint32_t unit = 0;
    bool number = true;
    for (size_t k = 0; k < 4; ++k) {
      int v = hexValue(token[i + k]);
      if (v < 0) number = false;
      unit = (unit << 4) | uint32_t(v & 0xF);
    }
    if (number) units.push_back(char16_t(unit));
  }
  return units;
}

// The text of UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string decodeUnits(const std::vector<char16_t>& units) {
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendUTF8(text, c);
  }
  return text;
}

std::string uni(std::string_view token) {
  auto digits = digitsOf(token);
  return decodeUnits(unitsOf(digits ? std::string_view(*digits) : token));
}

}  // namespace

void PDFFont::parseCMap(std::string_view text, ScanBudget& budget) {
  const uint32_t limit = maxCode();
  auto set = [&](uint64_t code, std::string value) {
    if (code > limit || !chargeEntry(budget, value.size())) return false;
    toUni[uint32_t(code)] = std::move(value);
    return true;
  };

  // Character sections first, then range sections, so a range wins over a character entry.
  for (bool ranges : {false, true}) {
    const std::string_view begin = ranges ? "beginbfrange" : "beginbfchar";
    const std::string_view end = ranges ? "endbfrange" : "endbfchar";
    Tokens tokens(text);
    bool inside = false;
    std::vector<Token> pending;  // the hex tokens of the entry being read
    for (Token t = tokens.next(); t.kind != Kind::end; t = tokens.next()) {
      if (t.kind == Kind::word) {
        inside = t.text == begin ? true : t.text == end ? false : inside;
        pending.clear();
        continue;
      }
      if (!inside) continue;
      if (!ranges) {
        if (t.kind != Kind::hex) continue;
        pending.push_back(t);
        if (pending.size() < 2) continue;
        if (auto code = codeOf(pending[0].text)) set(*code, uni(pending[1].text));
        pending.clear();
        continue;
      }
      // A range: lo, hi, then a destination string or an array of them.
      if (pending.size() < 2) {
        if (t.kind == Kind::hex) pending.push_back(t);
        continue;
      }
      auto lo = codeOf(pending[0].text);
      auto hi = codeOf(pending[1].text);
      pending.clear();
      bool usable = lo && hi && *hi >= *lo && *hi - *lo <= kMaxRangeSpan;
      if (t.kind == Kind::open) {
        uint64_t code = usable ? *lo : 0;
        for (t = tokens.next(); t.kind == Kind::hex; t = tokens.next()) {
          if (usable && code <= *hi) set(code++, uni(t.text));
        }
        if (t.kind == Kind::word) inside = t.text == end ? false : inside;
        continue;
      }
      if (t.kind != Kind::hex || !usable) continue;
      auto digits = digitsOf(t.text);
      if (!digits) continue;
      uint64_t last = std::min<uint64_t>(*hi, limit);
      if (digits->size() <= 4) {
        // One unit, written with up to four digits: it counts up with the code.
        auto first = codeOf(*digits);
        for (uint64_t code = *lo; first && code <= last; ++code) {
          uint64_t s = *first + (code - *lo);
          if (s > 0x10FFFF || (s >= 0xD800 && s <= 0xDFFF)) continue;
          std::string value;
          appendUTF8(value, char32_t(s));
          if (!set(code, std::move(value))) break;
        }
        continue;
      }
      // Several units (a ligature, or a character beyond the first plane): the first code gets
      // the whole text, and the last unit counts up for the codes after it.
      std::vector<char16_t> units = unitsOf(*digits);
      if (units.empty()) continue;
      for (uint64_t code = *lo; code <= last; ++code) {
        std::vector<char16_t> shifted = units;
        uint64_t unit = uint64_t(units.back()) + (code - *lo);
        if (unit > 0xFFFF) break;
        shifted.back() = char16_t(unit);
        if (!set(code, decodeUnits(shifted))) break;
      }
    }
  }
}

}  // namespace vd::files
