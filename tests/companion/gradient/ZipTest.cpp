/*
 * Checks the archive writer against exact bytes, zlib's checksum and the limits of the format's
 * 16-bit fields. Archives are built by stored from name and content pairs with a fixed time, then
 * unwrapped by archiveOf, which reports a refusal as a test failure. Single fields are read at
 * offsets counted from the start of a local header or back from the end of the archive.
 */
#include "companion/gradient/Zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace vd::companion::Zip {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += char(v);
  return out;
}

// The local time 17 May 2024, 13:45:31.
Clock::WallTime may17() {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  // Lets mktime work out whether summer time applies, so the local hour stays 13 in whatever zone
  // the test runs.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Returns a reference into the argument, so a caller that keeps the result beyond the statement
// must copy it. A refused archive yields the empty static string.
const std::string& archiveOf(const Archive& built) {
  static const std::string none;
  auto* archive = std::get_if<std::string>(&built);
  EXPECT_TRUE(archive) << std::get<TooLarge>(built).what;
  return archive ? *archive : none;
}

TEST(GradZip, Crc32MatchesCheckValueAndZlib) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
  // The fixed seed gives the same data on every run.
  std::mt19937 random(7);
  for (size_t length : {1u, 3u, 64u, 1000u, 65537u}) {
    std::string data(length, '\0');
    for (char& c : data) c = char(random());
    uLong want = ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    EXPECT_EQ(crc32(data), uint32_t(want)) << length;
  }
}

TEST(GradZip, OneStoredEntryMatchesGoldenBytes) {
  // DOS time 13:45:31 = 0x6DAF, date 2024-05-17 = 0x58B1, CRC-32 of "hello" = 0x3610A686.
  const std::string want =
      bytes({0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 0, 0, 0xAF, 0x6D, 0xB1, 0x58, 0x86, 0xA6, 0x10, 0x36,
             5, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0}) +
      "a.txt" + "hello" +
      bytes({0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0, 0, 0, 0, 0xAF, 0x6D, 0xB1, 0x58, 0x86, 0xA6, 0x10, 0x36,
             5, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      "a.txt" +
      bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 51, 0, 0, 0, 40, 0, 0, 0, 0, 0});
  // The directory starts at 40, which is a 30-byte header plus 5 bytes each of name and content,
  // and is 46 + 5 = 51 bytes long.
  EXPECT_EQ(archiveOf(stored({{"a.txt", "hello"}}, may17())), want);
}

TEST(GradZip, EmptyArchiveAndEmptyEntry) {
  EXPECT_EQ(archiveOf(stored({}, may17())), bytes({0x50, 0x4B, 0x05, 0x06}) + std::string(18, '\0'));

  const std::string archive = archiveOf(stored({{"empty", ""}, {"b", "x"}}, may17()));
  ASSERT_GE(archive.size(), 30u);
  EXPECT_EQ(archive.substr(14, 12), std::string(12, '\0'));   // CRC and both sizes
  // The second entry's local header follows right after the first entry's name.
  EXPECT_EQ(archive.substr(35, 4), bytes({0x50, 0x4B, 0x03, 0x04}));
}

// Seconds are stored in pairs, so 31 becomes 15 and 59 becomes 29. Years count from 1980.
TEST(GradZip, DosStamp) {
  auto tm = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
  };
  struct Case { std::tm when; int hour, minute, halfSeconds, year, month, day; };
  const Case cases[] = {
      {tm(2024, 5, 17, 13, 45, 31), 13, 45, 15, 44, 5, 17},
      {tm(1980, 1, 1, 0, 0, 0), 0, 0, 0, 0, 1, 1},
      {tm(2107, 12, 31, 23, 59, 59), 23, 59, 29, 127, 12, 31},
      // Years the seven-bit field cannot hold stay at its ends instead of wrapping.
      {tm(1975, 3, 2, 8, 0, 4), 8, 0, 2, 0, 3, 2},
      {tm(2108, 6, 1, 12, 0, 0), 12, 0, 0, 127, 6, 1},
      {tm(2300, 6, 1, 12, 0, 0), 12, 0, 0, 127, 6, 1},
  };
  for (const auto& c : cases) {
    DosStamp s = dosStamp(c.when);
    EXPECT_EQ(s.time, c.hour * 2048 + c.minute * 32 + c.halfSeconds) << c.when.tm_year + 1900;
    EXPECT_EQ(s.date, c.year * 512 + c.month * 32 + c.day) << c.when.tm_year + 1900;
  }
}

// 65535 is the largest value a 16-bit field holds, so that many entries or name bytes must still
// work and one more must return TooLarge.
TEST(GradZip, FormatLimitsAreRefusedNotWrapped) {
  std::vector<Entry> most(65535, Entry{"n", ""});
  const std::string archive = archiveOf(stored(most, may17()));
  ASSERT_GE(archive.size(), 22u);
  // The end record is 22 bytes long with its two counts at offset 8, which is 14 from the end.
  EXPECT_EQ(archive.substr(archive.size() - 14, 4), bytes({0xFF, 0xFF, 0xFF, 0xFF}));   // both entry counts

  most.push_back({"n", ""});
  auto tooMany = stored(most, may17());
  ASSERT_TRUE(std::holds_alternative<TooLarge>(tooMany));
  EXPECT_NE(std::get<TooLarge>(tooMany).what.find("65535 entries"), std::string::npos);

  auto longName = stored({{std::string(65536, 'n'), ""}}, may17());
  EXPECT_TRUE(std::holds_alternative<TooLarge>(longName));
  EXPECT_TRUE(std::holds_alternative<std::string>(stored({{std::string(65535, 'n'), ""}}, may17())));
}

}  // namespace
}  // namespace vd::companion::Zip
