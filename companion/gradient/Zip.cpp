#include "companion/gradient/Zip.h"

#include "common/ByteOrder.h"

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
  appendLittleEndian(out, kVersion, 2);
  appendLittleEndian(out, 0, 2);   // flags: the UTF-8 name flag stays clear
  appendLittleEndian(out, 0, 2);   // method: stored
  appendLittleEndian(out, stamp.time, 2);
  appendLittleEndian(out, stamp.date, 2);
  appendLittleEndian(out, crc, 4);
  appendLittleEndian(out, e.content.size(), 4);   // compressed
  appendLittleEndian(out, e.content.size(), 4);   // uncompressed
  appendLittleEndian(out, e.name.size(), 2);
  appendLittleEndian(out, 0, 2);   // extra field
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

    appendLittleEndian(archive, 0x04034B50, 4);
    describe(archive, stamp, crc, e);
    archive += e.name;
    archive += e.content;

    appendLittleEndian(directory, 0x02014B50, 4);
    appendLittleEndian(directory, kVersion, 2);   // made by: MS-DOS attributes
    describe(directory, stamp, crc, e);
    appendLittleEndian(directory, 0, 2);   // comment
    appendLittleEndian(directory, 0, 2);   // disk
    appendLittleEndian(directory, 0, 2);   // internal attributes
    appendLittleEndian(directory, 0, 4);   // external attributes
    appendLittleEndian(directory, offset, 4);
    directory += e.name;
  }
  const uint64_t directoryOffset = archive.size();
  if (directoryOffset > kMax32 || directory.size() > kMax32) return tooLarge("a directory beyond 4 GiB");
  archive += directory;
  appendLittleEndian(archive, 0x06054B50, 4);
  appendLittleEndian(archive, 0, 2);
  appendLittleEndian(archive, 0, 2);
  appendLittleEndian(archive, entries.size(), 2);
  appendLittleEndian(archive, entries.size(), 2);
  appendLittleEndian(archive, directory.size(), 4);
  appendLittleEndian(archive, directoryOffset, 4);
  appendLittleEndian(archive, 0, 2);   // comment
  return archive;
}

}  // namespace vd::companion::Zip
