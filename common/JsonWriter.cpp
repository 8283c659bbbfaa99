#include "common/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vd {

namespace {

// Decimal points this far left of the first digit or further, or further right than this, take
// the exponent form.
constexpr int kPlainLeft = -4;
constexpr int kPlainRight = 15;

// Bytes that go out as they are, needing neither an escape nor a UTF-8 check.
constexpr bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

uint64_t load(const char* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

// True when none of the eight bytes of `w` needs a look: each is plain as above. Exact for the
// word as a whole (the borrows of these tests only spill past a byte that already fails).
bool plainWord(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  const uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
  const uint64_t control = (w - ones * 0x20) & ~w;
  const uint64_t zeroQuote = (quote - ones) & ~quote;
  const uint64_t zeroBackslash = (backslash - ones) & ~backslash;
  return ((control | zeroQuote | zeroBackslash | w) & highs) == 0;
}

// The length of the well-formed UTF-8 sequence at text[i] (whose first byte is 0x80 or above), or
// the negated length of its longest well-formed start (at least 1) when it is not one: those
// bytes become one U+FFFD and the next byte is read afresh.
int sequenceAt(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;       // no overlong forms
    else if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (i + size_t(k) >= text.size()) return -k;
    const auto c = static_cast<unsigned char>(text[i + size_t(k)]);
    if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return -k;
  }
  return length;
}

// The letter of a two-character escape ("\n"), or 0 for a byte written as "\u00XX".
char shortEscape(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

void appendEscape(std::string& to, unsigned char c) {
  if (char letter = shortEscape(c)) {
    const char escape[2] = {'\\', letter};
    to.append(escape, sizeof escape);
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
  to.append(escape, sizeof escape);
}

// Walks `text` as a JSON string writes it: `escape(i, c)` for the byte c at i, which is escaped,
// and `invalid(i, length)` for an invalid UTF-8 sequence of `length` bytes at i, which becomes one
// U+FFFD; every other byte is copied as it stands.
template <class Escape, class Invalid>
void forEachChange(std::string_view text, Escape escape, Invalid invalid) {
  for (size_t i = 0; i < text.size();) {
    // Eight plain bytes at a time while they last.
    while (i + 8 <= text.size() && plainWord(load(text.data() + i))) i += 8;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (plainByte(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      int length = sequenceAt(text, i);
      if (length > 0) {
        i += size_t(length);
        continue;
      }
      invalid(i, size_t(-length));
      i += size_t(-length);
    } else {
      escape(i, c);
      ++i;
    }
  }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void appendJsonString(std::string& to, std::string_view text) {
  to.reserve(to.size() + text.size() + 2);
  to += '"';
  size_t copied = 0;  // text before this has been appended
  forEachChange(
      text,
      [&](size_t i, unsigned char c) {
        to.append(text.data() + copied, i - copied);
        appendEscape(to, c);
        copied = i + 1;
      },
      [&](size_t i, size_t length) {
        to.append(text.data() + copied, i - copied);
        to += kReplacement;
        copied = i + length;
      });
  to.append(text.data() + copied, text.size() - copied);
  to += '"';
}

size_t jsonStringSize(std::string_view text) {
  size_t size = text.size() + 2;
  forEachChange(
      text, [&](size_t, unsigned char c) { size += shortEscape(c) ? 1 : 5; },
      [&](size_t, size_t length) { size += kReplacement.size() - length; });
  return size;
}

void appendJsonNumber(std::string& to, double value) {
  if (!std::isfinite(value)) {
    to += "null";
    return;
  }
  if (value == 0) {
    to += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest round-trip digits in scientific form: "d[.ddd]e±x".
  char sci[32];
  const char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  char out[48];
  char* o = out;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[20];
  int count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  int exponent = 0;
  if (p < end) {
    ++p;  // 'e'
    if (*p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  // The decimal point lies `point` digits right of the first digit.
  const int point = exponent + 1;
  if (count <= point && point <= kPlainRight) {
    std::memcpy(o, digits, size_t(count));
    o += count;
    std::memset(o, '0', size_t(point - count));
    o += point - count;
    *o++ = '.';
    *o++ = '0';
  } else if (0 < point && point <= kPlainRight) {
    std::memcpy(o, digits, size_t(point));
    o += point;
    *o++ = '.';
    std::memcpy(o, digits + point, size_t(count - point));
    o += count - point;
  } else if (kPlainLeft < point && point <= 0) {
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', size_t(-point));
    o += -point;
    std::memcpy(o, digits, size_t(count));
    o += count;
  } else {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, size_t(count - 1));
      o += count - 1;
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) *o++ = '0';
    o = std::to_chars(o, out + sizeof out, magnitude).ptr;
  }
  to.append(out, o);
}

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  out_ += bracket;
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  appendJsonString(out_, name);
  out_ += ':';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  appendJsonString(out_, text);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  separate();
  appendJsonNumber(out_, value);
  needComma_ = true;
  return *this;
}

template <class Whole>
JsonWriter& JsonWriter::whole(Whole value) {
  separate();
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) { return whole(value); }
JsonWriter& JsonWriter::unsignedInteger(uint64_t value) { return whole(value); }

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  needComma_ = true;
  return *this;
}

}  // namespace vd
