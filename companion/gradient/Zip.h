// A zip writer for small packages: every entry stored without compression, no data descriptors,
// extra fields, comments or ZIP64 records, all entries with one time stamp. Archives beyond the
// plain format's limits (65535 entries, names of 65535 bytes, sizes and offsets below 4 GiB) are
// refused rather than written with wrapped numbers.
#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vd::companion::Zip {

struct Entry {
  std::string name;      // part name, "/" between folders
  std::string content;
};

// The CRC-32 of zip (reflected polynomial 0xEDB88320); 0 for no bytes.
uint32_t crc32(std::string_view bytes);

// A calendar time in the two 16-bit DOS fields. Years outside 1980…2107 are held at the nearer
// end, since the field has seven bits.
struct DosStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};
DosStamp dosStamp(const std::tm& local);

// Why an archive was refused: the limit it would pass, e.g. "more than 65535 entries".
struct TooLarge {
  std::string what;
};

// The archive's bytes, or why there are none.
using Archive = std::variant<std::string, TooLarge>;

// The archive of the entries in their order, stamped with `date` in the local time zone.
Archive stored(const std::vector<Entry>& entries, Clock::WallTime date);

}  // namespace vd::companion::Zip
