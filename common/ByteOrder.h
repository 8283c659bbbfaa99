// Unsigned integers written into a file format's bytes: the lowest `bytes` bytes of `v` (at most
// 8), most significant first (big-endian: PNG, font files, HEIF, JPEG segments) or least
// significant first (little-endian: ZIP, TIFF, GIF).
#pragma once

#include <cstdint>
#include <string>

namespace vd {

inline void appendBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
}

inline void appendLittleEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

}  // namespace vd
