// HEIF files put together box by box: the item structures of phones' pictures and of hostile
// ones, around coded data taken from a file libheif wrote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vd::test {

struct HeifItemSpec {
  uint32_t id = 0;
  // Four characters: "hvc1", "grid", "iovl", ...
  std::string type;
  // Its stored size ('ispe'); none when 0 x 0.
  uint32_t width = 0, height = 0;
  // The items it is made from ('dimg').
  std::vector<uint32_t> inputs;
  // The item it is the alpha plane of ('auxl'); 0 for none.
  uint32_t alphaOf = 0;
  // Its data: in 'idat' for grids and overlays (as phones store them), else in 'mdat'. An item
  // without data has no location.
  std::string data;
  // Further properties (whole boxes, e.g. 'hvcC').
  std::vector<std::string> properties;
  // Where its data lies, in place of `data`: pieces of 'mdat', each an offset from its first
  // byte and a length (0: to the file's end).
  std::vector<std::pair<uint64_t, uint64_t>> extents;
};

enum class HeifIds { narrow, wide };

// The file: 'ftyp', then 'meta' (its boxes in the usual order), then 'mdat'. Wide ids use the box
// versions with 32-bit item ids.
std::string heifFile(uint32_t primary, const std::vector<HeifItemSpec>& items, HeifIds ids = HeifIds::narrow);

// A box of the type around the body; a full box with the version and flags before it.
std::string isoBox(const std::string& type, const std::string& body);
std::string isoFullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& body);

// A grid's descriptor, its sizes 16 bits wide where they fit, else 32.
std::string heifGridDescriptor(uint32_t rows, uint32_t columns, uint32_t width, uint32_t height);
// An overlay's descriptor with 32-bit fields, every picture placed at 0, 0.
std::string heifOverlayDescriptor(uint32_t width, uint32_t height, size_t inputs);

// An 'hvcC' box whose one sequence parameter set names a picture of `width` x `height` (read
// up to the size: a decoder would want more).
std::string hevcConfigBox(uint32_t width, uint32_t height);

// A grid of `side` x `side` HEVC tiles of 64 x 64 whose data each lie in `pieces` pieces, every
// one naming all of 'mdat' (`padding` bytes) and the rest of the file: a small file whose tiles
// name its bytes again and again.
std::string heifGridOfRepeatedPieces(uint32_t side, uint32_t pieces, size_t padding);

// A square HEVC picture of one colour (coded by libheif), as a grid's tile: its 'hvcC' box and
// its data.
struct HevcTile {
  std::string hvcC;
  std::string data;
};
HevcTile hevcTile(uint32_t side, uint8_t r, uint8_t g, uint8_t b);

}  // namespace vd::test
