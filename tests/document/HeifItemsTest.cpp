/*
 * Builds small HEIF files in memory and checks two steps: readHeifItems turns the bytes into items
 * or gives nothing, and heifWithinBudget then accepts or refuses what was read. The helpers each
 * return one item description and can be nested, so a case starts from a sound item and spoils a
 * single aspect of it; heifFile joins the items into a file with the given primary id. The later
 * tests read the grid, overlay and HEVC size structures directly, including data cut short.
 */
#include "document/services/pictures/HeifItems.h"
#include "tests/support/HeifFixtures.h"

#include <gtest/gtest.h>

namespace vd::files::Img::detail {
namespace {

using vd::test::HeifIds;
using vd::test::heifFile;
using vd::test::heifGridDescriptor;
using vd::test::HeifItemSpec;
using vd::test::heifOverlayDescriptor;

// Decoder planes of an 8-bit picture with alpha.
constexpr uint64_t kPlanes = 4;

// Coded data of one slice: a NAL unit after its four-byte length.
const std::string kSlice("\0\0\0\4\x26\x01\xaf\x10", 8);

// Width and height serve as both the stored size and, for hvc1, the coded size in the
// configuration box. Other types, such as av01, get no configuration box.
HeifItemSpec coded(uint32_t id, uint32_t width, uint32_t height, const char* type = "hvc1") {
  HeifItemSpec item{id, type, width, height, {}, 0, kSlice, {}};
  if (item.type == "hvc1") item.properties.push_back(vd::test::hevcConfigBox(width, height));
  return item;
}

// Replaces the whole property list, so the configuration box from coded() goes too. The item's
// width and height stay, which is how a case gets a picture stored as 64 x 64 but coded as 20000 x
// 20000.
HeifItemSpec withProperties(HeifItemSpec item, std::vector<std::string> properties) {
  item.properties = std::move(properties);
  return item;
}

// The descriptor and the item state the same output size. The number of tiles is not checked
// against rows times columns, so a case can pass three tiles for a 2 x 2 grid, or name one tile
// several times.
HeifItemSpec grid(uint32_t id, uint32_t rows, uint32_t columns, uint32_t width, uint32_t height,
                  std::vector<uint32_t> tiles) {
  return {id, "grid", width, height, std::move(tiles), 0, heifGridDescriptor(rows, columns, width, height), {}};
}

// The count of placements in the descriptor is given apart from the inputs, so that the two can
// disagree.
HeifItemSpec overlay(uint32_t id, uint32_t width, uint32_t height, std::vector<uint32_t> inputs, size_t placed) {
  return {id, "iovl", width, height, std::move(inputs), 0, heifOverlayDescriptor(width, height, placed), {}};
}

// Marks the item as the alpha plane of the picture with id `picture`, which has to be in the same
// file.
HeifItemSpec alphaOf(uint32_t picture, HeifItemSpec item) {
  item.alphaOf = picture;
  return item;
}

// For a grid or overlay the data is its descriptor, so this is also how a case drops, shortens or
// alters one.
HeifItemSpec withData(HeifItemSpec item, std::string data) {
  item.data = std::move(data);
  return item;
}

// The file with its first item's one extent moved to `offset` and `length`.
std::string withFirstExtent(std::string file, uint32_t offset, uint32_t length) {
  // After 'iloc': version and flags, field sizes, count, then item id, method, data reference
  // and extent count.
  size_t at = file.find("iloc") + 4 + 4 + 2 + 2 + 2 + 2 + 2 + 2;
  // Both fields are 32-bit and big-endian: an offset of 60000, 0xEA60, is written as 00 00 EA 60.
  // The position above assumes 16-bit item ids, so this does not suit files made with
  // HeifIds::wide.
  for (int i = 0; i < 4; ++i) {
    file[at + i] = char(offset >> (24 - 8 * i));
    file[at + 4 + i] = char(length >> (24 - 8 * i));
  }
  return file;
}

// The picture with its data cut into `count` pieces of 'mdat', where an item of another kind
// holds it.
std::vector<HeifItemSpec> inPieces(HeifItemSpec picture, size_t count) {
  // Copies the data before it is cleared below. Id 90 must not be in use by the picture, and the
  // holder comes first in the file, so that extents counted from 0 fall on its data.
  HeifItemSpec holder{90, "Exif", 0, 0, {}, 0, picture.data, {}};
  const size_t size = picture.data.size(), piece = size / count;
  picture.data.clear();
  // The last piece takes the remainder: 64 bytes in 33 pieces are 32 pieces of one byte and a last
  // one of 32.
  for (size_t i = 0; i < count; ++i) picture.extents.push_back({i * piece, i + 1 < count ? piece : size - i * piece});
  return {holder, picture};
}

// A grid of `placed` 64 x 64 tiles, each the one picture whose data holds a slice of `bytes`.
std::string gridOfOneTile(uint32_t placed, size_t bytes) {
  std::string slice(4 + bytes, '\x26');
  // Overwrites the first four bytes with the slice's length, big-endian and not counting those
  // four: 4 << 20 gives 00 40 00 00.
  for (int i = 0; i < 4; ++i) slice[i] = char(bytes >> (24 - 8 * i));
  // One row of `placed` columns, all naming item 2. The file holds the slice once, but the budget
  // has to count it per placement: 4 MB placed 4 times is 16 MB and fits, 8 times is 32 MB and is
  // refused.
  return heifFile(1, {grid(1, 1, placed, placed * 64, 64, std::vector<uint32_t>(placed, 2)),
                      withData(coded(2, 64, 64), slice)});
}

// Tiles of 512 x 512 in two rows and two columns cover 1024 x 1024, enough for the 1000 x 700
// output. It has to stay below kSlice, which coded() reads, because globals in one source file are
// initialised in order.
const std::string kGridOfFour = heifFile(1, {grid(1, 2, 2, 1000, 700, {2, 3, 4, 5}), coded(2, 512, 512),
                                             coded(3, 512, 512), coded(4, 512, 512), coded(5, 512, 512)});

TEST(HeifItems, PrimaryPicturesAreMeasuredThroughWhatTheyAreMadeOf) {
  // unreadable means readHeifItems gives nothing; refused means the items were read but
  // heifWithinBudget says no.
  enum Outcome { unreadable, refused, fits };
  struct Case { const char* what; std::string file; Outcome outcome; };
  // 2000 references to item 2, to match the 40 x 50 cells of the grid that uses them.
  std::vector<uint32_t> sameTileAgain(2000, 2);
  std::string slices;
  // Eight slices of 8 bytes make 64, so 32 pieces come out at two bytes each.
  for (int i = 0; i < 8; ++i) slices += kSlice;
  // 15 bytes in all, so five pieces of three bytes cut the first four-byte length after its third
  // byte. The reader has to join the pieces before it can see the parameter set.
  const std::string parameterSet = std::string("\0\0\0\3\x42\x01\x01", 7) + kSlice;
  std::vector<HeifItemSpec> tooMany = {coded(1, 64, 48)};
  // Ids 2 to kMaxHeifItems + 1 together with the picture make exactly one item more than the
  // limit.
  for (uint32_t id = 2; id <= kMaxHeifItems + 1; ++id) tooMany.push_back({id, "Exif", 0, 0, {}, 0, "", {}});
  // Small outputs can still be costly: four tiles of 4000 x 4000 behind a 100 x 100 grid, or a
  // 5000 x 5000 picture laid three times, 75 million pixels, on an 800 x 600 overlay. A tile coded
  // as 4096 x 4096 but stored as 64 x 64 fits when placed once and is refused when placed twice.
  const Case cases[] = {
      {"one HEVC picture", heifFile(1, {coded(1, 64, 48)}), fits},
      {"one AV1 picture", heifFile(1, {coded(1, 64, 48, "av01")}), fits},
      {"a phone's grid of tiles", kGridOfFour, fits},
      {"a grid with 32-bit item ids",
       heifFile(70000, {grid(70000, 1, 2, 1000, 500, {70001, 70002}), coded(70001, 512, 512), coded(70002, 512, 512)},
                HeifIds::wide),
       fits},
      {"an identity of one picture", heifFile(1, {{1, "iden", 64, 48, {2}, 0, "", {}}, coded(2, 64, 48)}), fits},
      {"an overlay of two pictures",
       heifFile(1, {overlay(1, 800, 600, {2, 3}, 2), coded(2, 400, 300), coded(3, 400, 300)}), fits},
      {"an alpha plane that is a grid of tiles",
       heifFile(1, {coded(1, 1000, 500), alphaOf(1, grid(2, 1, 2, 1000, 500, {3, 4})), coded(3, 512, 512),
                    coded(4, 512, 512)}),
       fits},

      {"a grid of an overlay",
       heifFile(1, {grid(1, 1, 1, 16, 12, {2}), overlay(2, 30000, 30000, {3}, 1), coded(3, 64, 64)}), refused},
      {"a grid of a grid", heifFile(1, {grid(1, 1, 1, 16, 12, {2}), grid(2, 1, 1, 64, 64, {3}), coded(3, 64, 64)}),
       refused},
      {"an identity of an identity",
       heifFile(1, {{1, "iden", 64, 48, {2}, 0, "", {}}, {2, "iden", 64, 48, {3}, 0, "", {}}, coded(3, 64, 48)}),
       refused},
      {"an identity of two pictures",
       heifFile(1, {{1, "iden", 64, 48, {2, 3}, 0, "", {}}, coded(2, 64, 48), coded(3, 64, 48)}), refused},
      {"a grid of fewer tiles than rows times columns",
       heifFile(1, {grid(1, 2, 2, 1000, 700, {2, 3, 4}), coded(2, 512, 512), coded(3, 512, 512), coded(4, 512, 512)}),
       refused},
      {"a grid whose output is over the budget",
       heifFile(1, {grid(1, 1, 2, 100000, 100000, {2, 3}), coded(2, 512, 512), coded(3, 512, 512)}), refused},
      {"a grid whose output costs over the work budget",
       heifFile(1, {grid(1, 1, 2, 6000, 6000, {2, 3}), coded(2, 512, 512), coded(3, 512, 512)}), refused},
      {"a grid whose tiles reach far beyond its output",
       heifFile(1, {grid(1, 2, 2, 100, 100, {2, 2, 2, 2}), coded(2, 4000, 4000)}), refused},
      {"a grid of too many tiles", heifFile(1, {grid(1, 40, 50, 40, 50, sameTileAgain), coded(2, 1, 1)}), refused},
      {"a grid without its descriptor", heifFile(1, {withData(grid(1, 1, 1, 64, 64, {2}), ""), coded(2, 64, 64)}),
       refused},
      {"a grid descriptor cut short",
       heifFile(1, {withData(grid(1, 1, 1, 64, 64, {2}), heifGridDescriptor(1, 1, 64, 64).substr(0, 7)),
                    coded(2, 64, 64)}),
       refused},
      {"a grid descriptor of an unknown version",
       heifFile(1, {withData(grid(1, 1, 1, 64, 64, {2}), "\1" + heifGridDescriptor(1, 1, 64, 64).substr(1)),
                    coded(2, 64, 64)}),
       refused},
      {"an overlay that places fewer pictures than it has",
       heifFile(1, {overlay(1, 800, 600, {2, 3}, 1), coded(2, 400, 300), coded(3, 400, 300)}), refused},
      {"an overlay whose pictures add up to over the budget",
       heifFile(1, {overlay(1, 800, 600, {2, 2, 2}, 3), coded(2, 5000, 5000)}), refused},
      {"a picture without a stored size", heifFile(1, {coded(1, 0, 0)}), refused},
      {"an HEVC picture coded larger than stored",
       heifFile(1, {withProperties(coded(1, 64, 64), {vd::test::hevcConfigBox(20000, 20000)})}), refused},
      {"a grid of one tile coded larger than stored",
       heifFile(1, {grid(1, 1, 1, 128, 64, {2}),
                    withProperties(coded(2, 64, 64), {vd::test::hevcConfigBox(4096, 4096)})}),
       fits},
      {"tiles coded larger than stored, beyond the grid's output",
       heifFile(1, {grid(1, 1, 2, 128, 64, {2, 2}),
                    withProperties(coded(2, 64, 64), {vd::test::hevcConfigBox(4096, 4096)})}),
       refused},
      {"an HEVC picture without its configuration", heifFile(1, {withProperties(coded(1, 64, 64), {})}), refused},
      {"an HEVC picture with parameter sets among its data",
       heifFile(1, {withData(coded(1, 64, 64), std::string("\0\0\0\3\x42\x01\x01", 7) + kSlice)}), refused},
      {"a picture over the budget", heifFile(1, {coded(1, 11585, 11585)}), refused},
      {"a picture without data", heifFile(1, {withData(coded(1, 64, 48), "")}), refused},
      {"a primary of an unknown type", heifFile(1, {coded(1, 64, 48, "hvc0")}), refused},
      {"a primary that is not there", heifFile(9, {coded(1, 64, 48)}), refused},
      {"a grid naming a tile that is not there", heifFile(1, {grid(1, 1, 1, 64, 64, {7}), coded(2, 64, 64)}), refused},
      {"an alpha plane that nests derived pictures",
       heifFile(1, {coded(1, 64, 64), alphaOf(1, grid(2, 1, 1, 64, 64, {3})), grid(3, 1, 1, 64, 64, {4}),
                    coded(4, 64, 64)}),
       refused},

      {"a picture in 32 pieces", heifFile(1, inPieces(withData(coded(1, 64, 48), slices), 32)), fits},
      {"a parameter set whose length is cut between pieces",
       heifFile(1, inPieces(withData(coded(1, 64, 48), parameterSet), 5)), refused},
      // Each tile's 32 pieces name 19 MB of a file of 0.6 MB.
      {"tiles whose pieces name the file again and again", vd::test::heifGridOfRepeatedPieces(2, 32, 600000),
       refused},
      {"a tile of 4 MB placed 4 times", gridOfOneTile(4, 4 << 20), fits},
      {"a tile of 4 MB placed 8 times", gridOfOneTile(8, 4 << 20), refused},

      {"bytes after the last box", kGridOfFour + std::string("\0\0\1\0junk", 8), fits},
      {"a box cut short", kGridOfFour.substr(0, kGridOfFour.find("iloc")), unreadable},
      {"data beyond the end of the file",
       withFirstExtent(heifFile(1, {coded(1, 64, 48)}), 60000, 10), unreadable},
      {"data running past the end of the file",
       withFirstExtent(heifFile(1, {coded(1, 64, 48)}), 20, 60000), unreadable},
      {"a picture in 33 pieces", heifFile(1, inPieces(withData(coded(1, 64, 48), slices), 33)), unreadable},
      {"more items than libheif reads", heifFile(1, tooMany), unreadable},
      {"no meta box", vd::test::isoBox("ftyp", "heic") + vd::test::isoBox("mdat", "data"), unreadable},
      {"a box smaller than its header", std::string("\0\0\0\4ftyp", 8) + kGridOfFour.substr(8), unreadable},
  };
  for (const auto& c : cases) {
    auto items = readHeifItems(c.file);
    EXPECT_EQ(bool(items), c.outcome != unreadable) << c.what;
    // Only a file that was read has a budget to check; an unreadable case ends with the check
    // above.
    if (items) {
      EXPECT_EQ(heifWithinBudget(*items, kPlanes), c.outcome == fits) << c.what;
    }
  }
}

// Starts with the empty input and stops one byte short of the whole file. Each cut is copied into
// a string of its own, since a view of the longer file would have valid bytes after the cut and
// hide a read past it.
TEST(HeifItems, EveryCutOfAFileIsReadOrRefusedWithinItsBytes) {
  // Every cut loses the item structure or data an item names; the sanitizers watch each read
  // stay inside the bytes.
  for (size_t size = 0; size < kGridOfFour.size(); ++size)
    EXPECT_FALSE(readHeifItems(std::string(kGridOfFour.data(), size))) << size;
}

TEST(HeifItems, ReadsWhatAGridIsMadeOf) {
  auto items = readHeifItems(kGridOfFour);
  ASSERT_TRUE(items);
  EXPECT_EQ(items->primary, 1u);
  const HeifItem& primary = items->items.at(1);
  EXPECT_EQ(primary.type, fourCC("grid"));
  EXPECT_EQ(primary.inputs, (std::vector<uint32_t>{2, 3, 4, 5}));
  ASSERT_EQ(primary.extents.size(), 1u);
  // A grid item's data is its descriptor, so its single extent is parsed here.
  auto descriptor = readHeifGrid(primary.extents[0]);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->rows, 2u);
  EXPECT_EQ(descriptor->columns, 2u);
  EXPECT_EQ(descriptor->output, (Size{1000, 700}));
  EXPECT_EQ(items->items.at(5).stored, (Size{512, 512}));
  // Extents are views of the file's bytes, compared by content; kGridOfFour outlives `items`.
  EXPECT_EQ(items->items.at(5).extents, (std::vector<std::string_view>{kSlice}));

  // Sizes over 16 bits are stored in 32-bit fields.
  auto wide = readHeifGrid(heifGridDescriptor(256, 1, 70000, 3));
  ASSERT_TRUE(wide);
  // The format stores the number of rows less one in a single byte, so 256 is the largest a grid
  // can have.
  EXPECT_EQ(wide->rows, 256u);
  EXPECT_EQ(wide->output, (Size{70000, 3}));
  // The descriptor does not say how many pictures it places, so the caller passes the count. Data
  // for two placements is read as such and refused when three are asked for.
  EXPECT_EQ(readHeifOverlay(heifOverlayDescriptor(800, 600, 2), 2), (Size{800, 600}));
  EXPECT_FALSE(readHeifOverlay(heifOverlayDescriptor(800, 600, 2), 3));
}

TEST(HeifItems, ReadsThePictureSizeOfHevcParameterSets) {
  // Large sizes put runs of zero bits in the set, which the writer breaks with 03 bytes.
  for (Size size : {Size{64, 48}, Size{1, 1}, Size{65536, 2}, Size{0x7fffffff, 0x40000000}}) {
    // Sizes are Exp-Golomb codes: 65536 is written as 65537, 17 bits, after 16 zero bits.
    std::string box = vd::test::hevcConfigBox(size.width, size.height);
    // Skips the box header, four bytes of size and four of type, because hevcPictureSize takes
    // only the configuration inside.
    EXPECT_EQ(hevcPictureSize(std::string_view(box).substr(8)), size) << size.width;
    // Goes from an empty configuration to one lacking its last byte; none of them may yield a
    // size.
    for (size_t cut = 8; cut < box.size(); ++cut)
      EXPECT_FALSE(hevcPictureSize(std::string_view(box).substr(8, cut - 8))) << size.width << " cut at " << cut;
  }
}

}  // namespace
}  // namespace vd::files::Img::detail
