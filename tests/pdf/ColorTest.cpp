/*
 * Checks how PDF colour components become "#RRGGBB" text, mostly through a table that pairs a
 * colour space and components with the text expected. colorText takes the space, the components
 * and a ColorCache owned by the caller, and the cache tests read and change that map between
 * calls. Its keys hold four CMYK components at three decimals. The last test goes the other way,
 * from text to channel numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/pdf/Color.h"

namespace vd::files {
namespace {

const double nan = std::nan("");

PDFFunc ramp(std::vector<double> c0, std::vector<double> c1) {
  return PDFFunc(PDFFunc::Exponential{std::move(c0), std::move(c1), 1, {}});
}

// The lookup has three bytes for an entry and hival is the highest index, so a full table has
// (hival + 1) * 3 bytes.
CSpace indexedRGB(int64_t hival, std::string lookup) {
  return CSpace(CSpace::Indexed{CSpace::rgb(), hival, std::move(lookup)});
}

struct Case {
  const char* label;
  CSpace space;
  std::vector<double> comps;
  // Empty when nothing is painted, which is not the same as black.
  std::optional<std::string> want;
};

TEST(Color, TextOfEverySpace) {
  // The length is given because a plain C string would end at the first zero byte.
  const std::string redBlue("\xff\x00\x00\x00\x00\xff", 6);
  // Leaves the sum of both inputs and two zeros, so 0.25 and 0.25 give red 0.5 with no green or
  // blue: #800000.
  PDFFunc sum(PDFFunc::PostScript{
      std::make_shared<const PS::Program>("{ add 0 0 }"), 3, {}});
  // A channel is its value times 255, rounded: 0.5 gives 127.5 and so 0x80. The Indexed cases
  // clamp the index to 0 and hival first, so 7 reads entry 1, and an entry outside the table is
  // black, even with the largest int64_t as hival. Without a tint function a Separation of 0.25 is
  // grey 0.75, #BFBFBF.
  const Case cases[] = {
      {"gray half", CSpace::gray(), {0.5}, "#808080"},
      {"gray above 1", CSpace::gray(), {1.5}, "#FFFFFF"},
      {"gray below 0", CSpace::gray(), {-0.2}, "#000000"},
      {"gray without components", CSpace::gray(), {}, "#000000"},
      {"gray NaN", CSpace::gray(), {nan}, "#000000"},
      {"rgb", CSpace::rgb(), {1, 0, 0}, "#FF0000"},
      {"rgb channels", CSpace::rgb(), {0, 0.5, 0.25}, "#008040"},
      {"rgb too few", CSpace::rgb(), {1, 1}, "#000000"},
      {"cmyk white", CSpace::cmyk(), {0, 0, 0, 0}, "#FFFFFF"},
      {"cmyk cyan", CSpace::cmyk(), {1, 0, 0, 0}, "#00FFFF"},
      {"cmyk half black", CSpace::cmyk(), {0, 0, 0, 0.5}, "#808080"},
      {"cmyk too few", CSpace::cmyk(), {0, 0, 0}, "#000000"},
      {"lab white", CSpace::lab(), {100, 0, 0}, "#FFFFFF"},
      {"lab black", CSpace::lab(), {0, 0, 0}, "#000000"},
      {"lab mid grey", CSpace::lab(), {50, 0, 0}, "#777777"},
      {"lab too few", CSpace::lab(), {50, 0}, "#000000"},
      {"pattern", CSpace::pattern(), {}, "#808080"},
      {"indexed 1", indexedRGB(1, redBlue), {1}, "#0000FF"},
      {"indexed clamped high", indexedRGB(1, redBlue), {7}, "#0000FF"},
      {"indexed clamped low", indexedRGB(1, redBlue), {-3}, "#FF0000"},
      {"indexed rounds halves up", indexedRGB(1, redBlue), {0.5}, "#0000FF"},
      {"indexed NaN", indexedRGB(1, redBlue), {nan}, "#FF0000"},
      {"indexed beyond 64 bits", indexedRGB(1, redBlue), {1e300}, "#0000FF"},
      {"indexed short table", indexedRGB(1, redBlue.substr(0, 3)), {1}, "#000000"},
      {"indexed negative hival", indexedRGB(-5, redBlue), {1}, "#FF0000"},
      {"indexed table size overflows",
       indexedRGB(std::numeric_limits<int64_t>::max(), redBlue), {1e300}, "#000000"},
      {"separation None", CSpace(CSpace::Separation{CSpace::gray(), std::nullopt, true}), {0.5},
       std::nullopt},
      {"separation All", CSpace(CSpace::Separation{CSpace::gray(), ramp({1}, {0}), false}),
       {0.25}, "#BFBFBF"},
      {"separation without tint", CSpace(CSpace::Separation{CSpace::cmyk(), std::nullopt, false}),
       {0.25}, "#BFBFBF"},
      {"separation into cmyk",
       CSpace(CSpace::Separation{CSpace::cmyk(), ramp({0, 0, 0, 0}, {0, 1, 1, 0}), false}), {1},
       "#FF0000"},
      {"separation short tint",
       CSpace(CSpace::Separation{CSpace::rgb(), ramp({0}, {1}), false}), {1}, "#000000"},
      {"deviceN without tint", CSpace(CSpace::DeviceN{CSpace::rgb(), std::nullopt, 2}), {1, 1},
       "#000000"},
      {"deviceN calculator sees every component",
       CSpace(CSpace::DeviceN{CSpace::rgb(), sum, 2}), {0.25, 0.25}, "#800000"},
      {"deviceN other tint takes the first component",
       CSpace(CSpace::DeviceN{CSpace::rgb(), ramp({0, 0, 0}, {1, 1, 1}), 2}), {0.5, 0.9},
       "#808080"},
      {"indexed over separation",
       CSpace(CSpace::Indexed{CSpace(CSpace::Separation{CSpace::gray(), std::nullopt, false}), 0,
                              "\x40"}),
       {0}, "#BFBFBF"},
  };
  for (const Case& c : cases) {
    ColorCache cache;
    EXPECT_EQ(colorText(c.space, c.comps, cache), c.want) << c.label;
  }
}

TEST(Color, CmykColoursAreCachedToThreeDecimals) {
  ColorCache cache;
  // At three decimals a and b are both 0.100 and share one entry, while c is 0.200 and adds a
  // second.
  std::vector<double> a{0.1001, 0, 0, 0}, b{0.1004, 0, 0, 0}, c{0.2, 0, 0, 0};
  EXPECT_EQ(colorText(CSpace::cmyk(), a, cache), colorText(CSpace::cmyk(), b, cache));
  EXPECT_EQ(cache.size(), 1u);
  colorText(CSpace::cmyk(), c, cache);
  EXPECT_EQ(cache.size(), 2u);
  // A cached colour is the answer for its key.
  cache["0.000,0.000,0.000,0.000"] = "#123456";
  EXPECT_EQ(colorText(CSpace::cmyk(), std::vector<double>{0.0001, 0, 0, 0}, cache), "#123456");
  // Components that are not numbers still give a key and a colour.
  EXPECT_EQ(colorText(CSpace::cmyk(), std::vector<double>{nan, nan, nan, nan}, cache), "#000000");
}

// Operands past the four components stay out of the key, and the cache stops growing at its bound
// while colours are still converted.
TEST(Color, CmykCacheIsBounded) {
  ColorCache cache;
  std::vector<double> many(4096, 0.5);
  EXPECT_EQ(colorText(CSpace::cmyk(), many, cache), "#404040");
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.begin()->first, "0.500,0.500,0.500,0.500");
  // Steps of 1/1000 match the key's three decimals, so 0.001 and 0.002 get separate entries and
  // the cache fills up.
  for (size_t i = 0; cache.size() < kMaxCachedColours; ++i) colorText(CSpace::cmyk(), {i / 1000.0, 0, 0, 0}, cache);
  EXPECT_EQ(colorText(CSpace::cmyk(), {0, 0, 0, 0.75}, cache), "#404040");
  EXPECT_EQ(cache.size(), kMaxCachedColours);
}

TEST(Color, ChannelsReadBackFromText) {
  EXPECT_EQ(channels("#0A0b0C"), (std::array<int, 3>{10, 11, 12}));
  // zz is not hexadecimal and reads as 0, 80 gives 128, and the missing blue pair is 0.
  EXPECT_EQ(channels("#zz80"), (std::array<int, 3>{0, 128, 0}));
  EXPECT_EQ(rgbText(0.5, 1.0 / 255 * 10, 1), "#800AFF");
}

}  // namespace
}  // namespace vd::files
