#include "document/pdf/StreamDecoders.h"

namespace vd::files {
namespace {

bool isSpace(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr unsigned kClear = 256, kEnd = 257, kTableSize = 4096;

}  // namespace

LzwDecoder::LzwDecoder(bool earlyChange) : early_(earlyChange ? 1 : 0) {
  for (unsigned i = 0; i < 256; ++i) table_[i] = {0, 1, uint8_t(i), uint8_t(i)};
}

bool LzwDecoder::feed(std::string_view data, std::string& out) {
  for (unsigned char byte : data) {
    if (ended_) return true;
    bits_ = (bits_ << 8) | byte;
    held_ += 8;
    if (held_ >= width_) {
      held_ -= width_;
      unsigned c = (bits_ >> held_) & ((1u << width_) - 1);
      bits_ &= (1u << held_) - 1;
      if (!code(c, out)) return false;
    }
  }
  return true;
}

bool LzwDecoder::code(unsigned c, std::string& out) {
  if (c == kClear) {
    next_ = 258;
    width_ = 9;
    last_ = -1;
    return true;
  }
  if (c == kEnd) {
    ended_ = true;
    return true;
  }
  if (last_ < 0) {
    // The first code after a clear names a byte.
    if (c > 255) return false;
  } else {
    // Each code adds the previous string and the first byte of this one; a code may name the entry
    // it is about to add.
    if (c > next_ || next_ == kTableSize) return false;
    const Entry& previous = table_[size_t(last_)];
    uint8_t first = c == next_ ? previous.first : table_[c].first;
    table_[next_] = {uint16_t(last_), uint16_t(previous.length + 1), first, previous.first};
    if (next_ + early_ == 511 || next_ + early_ == 1023 || next_ + early_ == 2047) ++width_;
    ++next_;
  }
  size_t length = table_[c].length;
  size_t end = out.size() + length;
  out.resize(end);
  // The string is spelled from its last byte back along the prefixes.
  for (unsigned at = c; length > 0; --length) {
    out[--end] = char(table_[at].last);
    at = table_[at].prefix;
  }
  last_ = int(c);
  return true;
}

bool RunLengthDecoder::feed(std::string_view data, std::string& out) {
  for (char ch : data) {
    auto byte = static_cast<unsigned char>(ch);
    if (ended_) return true;
    if (copy_ > 0) {
      out += ch;
      --copy_;
    } else if (run_ > 0) {
      out.append(run_, ch);
      run_ = 0;
    } else if (byte < 128) {
      copy_ = byte + 1u;
    } else if (byte > 128) {
      run_ = 257u - byte;
    } else {
      ended_ = true;
    }
  }
  return true;
}

bool AsciiHexDecoder::feed(std::string_view data, std::string& out) {
  for (char c : data) {
    if (ended_ || c == '>') {
      ended_ = true;
      return true;
    }
    if (isSpace(c)) continue;
    int digit = hexDigit(c);
    if (digit < 0) return false;
    if (high_ < 0) {
      high_ = digit;
    } else {
      out += char(high_ << 4 | digit);
      high_ = -1;
    }
  }
  return true;
}

void AsciiHexDecoder::finish(std::string& out) {
  if (high_ >= 0) out += char(high_ << 4);
  high_ = -1;
}

void Ascii85Decoder::group(std::string& out, int bytes) {
  auto value = uint32_t(value_);
  for (int i = 0; i < bytes; ++i) out += char(value >> (24 - 8 * i));
  value_ = 0;
  digits_ = 0;
}

bool Ascii85Decoder::feed(std::string_view data, std::string& out) {
  for (char c : data) {
    if (ended_ || c == '~') {
      ended_ = true;
      return true;
    }
    if (isSpace(c)) continue;
    if (c == 'z' && digits_ == 0) {
      out.append(4, '\0');
    } else if (c >= '!' && c <= 'u') {
      value_ = value_ * 85 + uint64_t(c - '!');
      if (++digits_ == 5) {
        if (value_ > UINT32_MAX) return false;
        group(out, 4);
      }
    } else {
      return false;
    }
  }
  return true;
}

void Ascii85Decoder::finish(std::string& out) {
  if (digits_ < 2) return;
  int bytes = digits_ - 1;
  while (digits_ < 5) value_ = value_ * 85 + 84, ++digits_;
  if (value_ <= UINT32_MAX) group(out, bytes);
}

}  // namespace vd::files
