#include "document/services/pictures/ImgDeflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>

namespace vd::files::Img::detail {
namespace {

// What zlib makes of the stream, checksum included; nothing when it is not a whole, valid stream.
std::optional<std::string> inflated(const std::string& stream, size_t expected) {
  std::string out(expected + 1, '\0');
  uLongf size = uLongf(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                 uLong(stream.size())) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

std::string coded(const std::string& data, size_t piece) {
  Deflate deflate;
  std::string out;
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    deflate.add(reinterpret_cast<const uint8_t*>(data.data() + at), n, out);
  }
  deflate.finish(out);
  return out;
}

std::string noise(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (char& c : s) c = char((seed = seed * 1103515245 + 12345) >> 24);
  return s;
}

// Symbol i appears as often as the i-th Fibonacci number: the best code for such counts is
// deeper than the 15 bits deflate allows.
std::string fibonacci() {
  std::string s;
  uint32_t a = 1, b = 1;
  for (int symbol = 0; symbol < 24; ++symbol) {
    s += std::string(a, char(symbol * 7));
    uint32_t next = a + b;
    a = b;
    b = next;
  }
  // Spread out, so that they are literals rather than runs.
  std::string spread(s.size(), '\0');
  for (size_t i = 0, j = 0; i < s.size(); ++i, j = (j + 7919) % s.size()) spread[j] = s[i];
  return spread;
}

TEST(ImgDeflate, StreamsInflateToWhatWasAdded) {
  std::string rows;
  for (int y = 0; y < 300; ++y) rows += std::string(1, '\2') + std::string(997, char(y % 3)) + noise(3, y);
  struct Case { const char* what; std::string data; size_t piece; };
  const Case cases[] = {
      {"nothing", "", 1},
      {"one byte", "x", 1},
      {"a run of each length around the codes' edges", [] {
         std::string s;
         for (int n : {1, 2, 3, 4, 5, 10, 11, 12, 18, 19, 34, 35, 114, 115, 130, 131, 226, 227, 257, 258, 259, 260, 517})
           s += std::string(size_t(n), char('a' + n % 26)) + "|";
         return s;
       }(), 5},
      {"one long run across blocks", std::string(400000, '\0'), 65536},
      {"noise across blocks", noise(300000, 7), 1000},
      {"filtered rows", rows, 1001},
      {"counts that need codes cut to 15 bits", fibonacci(), 4096},
  };
  for (const auto& c : cases) {
    std::string stream = coded(c.data, c.piece);
    EXPECT_EQ(inflated(stream, c.data.size()), c.data) << c.what;
  }
  // Runs cost far less than their bytes; noise costs little more than its bytes.
  EXPECT_LT(coded(std::string(1 << 20, '\0'), 4096).size(), 20000u);
  EXPECT_LT(coded(noise(1 << 20, 3), 4096).size(), (1u << 20) * 101 / 100);
}

}  // namespace
}  // namespace vd::files::Img::detail
