#include "companion/gradient/Zip.h"

#include <algorithm>
#include <array>

namespace vd::companion::Zip {

namespace {

constexpr std::array<uint32_t, 256> table = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[n] = c;
  }
  return t;
}();

constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint64_t kMax16 = 0xFFFF;
constexpr uint16_t kVersion = 20;   // 2.0: stored entries in folders

void u16(std::string& out, uint64_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

void u32(std::string& out, uint64_t v) {
  u16(out, v & 0xFFFF);
  u16(out, (v >> 16) & 0xFFFF);
}

std::tm localTime(Clock::WallTime date) {
  std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) {
    tm = {};
    tm.tm_year = 80;
    tm.tm_mday = 1;
  }
  return tm;
}

// The fields that the local header and the directory header share, from "version needed" to the
// extra field's length.
void describe(std::string& out, DosStamp stamp, uint32_t crc, const Entry& e) {
  u16(out, kVersion);
  u16(out, 0);   // flags: the UTF-8 name flag stays clear
  u16(out, 0);   // method: stored
  u16(out, stamp.time);
  u16(out, stamp.date);
  u32(out, crc);
  u32(out, e.content.size());   // compressed
  u32(out, e.content.size());   // uncompressed
  u16(out, e.name.size());
  u16(out, 0);   // extra field
}

TooLarge tooLarge(std::string what) { return {std::move(what)}; }

}  // namespace

uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = (c >> 8) ^ table[(c ^ b) & 0xFF];
  return c ^ 0xFFFFFFFFu;
}

DosStamp dosStamp(const std::tm& local) {
  int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
  return {uint16_t(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2),
          uint16_t(year * 512 + (local.tm_mon + 1) * 32 + local.tm_mday)};
}

Archive stored(const std::vector<Entry>& entries, Clock::WallTime date) {
  if (entries.size() > kMax16) return tooLarge("more than 65535 entries");
  const DosStamp stamp = dosStamp(localTime(date));
  std::string archive, directory;
  for (const Entry& e : entries) {
    if (e.name.size() > kMax16) return tooLarge("a name longer than 65535 bytes");
    if (e.content.size() > kMax32) return tooLarge("an entry of 4 GiB or more");
    const uint64_t offset = archive.size();
    if (offset > kMax32) return tooLarge("entries beyond 4 GiB");
    const uint32_t crc = crc32(e.content);

    u32(archive, 0x04034B50);
    describe(archive, stamp, crc, e);
    archive += e.name;
    archive += e.content;

    u32(directory, 0x02014B50);
    u16(directory, kVersion);   // made by: MS-DOS attributes
    describe(directory, stamp, crc, e);
    u16(directory, 0);   // comment
    u16(directory, 0);   // disk
    u16(directory, 0);   // internal attributes
    u32(directory, 0);   // external attributes
    u32(directory, offset);
    directory += e.name;
  }
  const uint64_t directoryOffset = archive.size();
  if (directoryOffset > kMax32 || directory.size() > kMax32) return tooLarge("a directory beyond 4 GiB");
  archive += directory;
  u32(archive, 0x06054B50);
  u16(archive, 0);
  u16(archive, 0);
  u16(archive, entries.size());
  u16(archive, entries.size());
  u32(archive, directory.size());
  u32(archive, directoryOffset);
  u16(archive, 0);   // comment
  return archive;
}

}  // namespace vd::companion::Zip
