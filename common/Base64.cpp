#include "common/Base64.h"

#include <array>
#include <cstdint>

namespace vd {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeReverse() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
  return table;
}

constexpr auto kReverse = makeReverse();

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) { return uint32_t(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest) {
    uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// Decodes `size` bytes of text into `out`, which has room for size * 3 / 4 bytes and may be the
// text's own first byte: each byte is written only after the symbols it comes from were read, so
// the write position never passes the read position. The number of bytes written, or nothing.
std::optional<size_t> decodeInto(const char* text, size_t size, char* out) {
  size_t written = 0;
  uint32_t acc = 0;
  int bits = 0, padding = 0;
  size_t symbols = 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      ++symbols;
      continue;
    }
    int8_t v = kReverse[static_cast<unsigned char>(c)];
    if (v < 0 || padding) return std::nullopt;  // data after padding is not base64
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = char((acc >> bits) & 0xFF);
    }
  }
  if (padding > 2 || (padding && symbols % 4) || symbols % 4 == 1) return std::nullopt;
  return written;
}

}  // namespace

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 2, '\0');
  auto written = decodeInto(text.data(), text.size(), out.data());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

bool base64DecodeInPlace(std::string& text) {
  auto written = decodeInto(text.data(), text.size(), text.data());
  if (!written) return false;
  text.resize(*written);
  return true;
}

}  // namespace vd
