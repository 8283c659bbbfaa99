// What libtiff reads of a TIFF's first directory as it opens the file, measured from the
// directory's entries alone.
#include "document/services/pictures/ImgDecoders.h"

#include <bitset>
#include <memory>

namespace vd::files::Img::detail {

namespace {

// Bytes of one value of each field type; 0 for types libtiff does not read.
uint64_t typeSize(uint32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;       // byte, text, signed byte, undefined
    case 3: case 8: return 2;                       // short, signed short
    case 4: case 9: case 11: case 13: return 4;     // long, signed long, float, directory
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // rationals, double, 64-bit
    default: return 0;
  }
}

}  // namespace

std::optional<uint64_t> tiffValueBytes(std::string_view file) {
  if (file.size() < 8) return std::nullopt;
  const bool little = file[0] == 'I';
  auto number = [&](uint64_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const uint64_t byte = uint8_t(file[size_t(at) + (little ? i : size - 1 - i)]);
      value |= byte << (8 * i);
    }
    return value;
  };
  const bool big = number(2, 2) == 43;
  // Classic files: 16-bit entry count, 12-byte entries holding 4 bytes of values in place;
  // BigTIFF: 64-bit count, 20-byte entries holding 8.
  const int countSize = big ? 8 : 2, fieldSize = big ? 8 : 4;
  const uint64_t entrySize = big ? 20 : 12;
  if (big && file.size() < 16) return std::nullopt;
  const uint64_t directory = number(big ? 8 : 4, fieldSize);
  if (directory > file.size() || file.size() - directory < uint64_t(countSize)) return std::nullopt;
  const uint64_t entries = number(directory, countSize);
  const uint64_t first = directory + countSize;
  if (entries > (file.size() - first) / entrySize) return std::nullopt;
  // A tag listed again is read once, for its first entry.
  auto seen = std::make_unique<std::bitset<65536>>();
  uint64_t total = 0;
  for (uint64_t e = 0; e < entries; ++e) {
    const uint64_t at = first + e * entrySize;
    const uint32_t tag = uint32_t(number(at, 2));
    if (seen->test(tag)) continue;
    seen->set(tag);
    const uint64_t size = typeSize(uint32_t(number(at + 2, 2)));
    const uint64_t count = number(at + 4, fieldSize);
    const uint64_t offset = number(at + 4 + fieldSize, fieldSize);
    // Values held in the entry, or not wholly in the file (libtiff gives those up), cost nothing.
    if (size == 0 || count > file.size() / size) continue;
    const uint64_t bytes = count * size;
    if (bytes <= uint64_t(fieldSize) || offset > file.size() || bytes > file.size() - offset) continue;
    total += bytes;
  }
  return total;
}

}  // namespace vd::files::Img::detail
