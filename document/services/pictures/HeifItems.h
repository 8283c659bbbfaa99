// The item structure of a HEIF file, read without libheif, and the rule a file must meet before
// libheif decodes it.
//
// libheif reports a derived picture (a grid of tiles, an overlay) by the size stored for it, but
// allocates from the picture's own descriptor and decodes whatever its references name, derived
// pictures included. So the items that make up the primary picture are read here and measured
// against the picture budgets before anything is decoded.
#pragma once

#include "document/services/pictures/ImgDecoders.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace vd::files::Img::detail {

// A four-character code as the file stores it, e.g. fourCC("grid").
constexpr uint32_t fourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint8_t(code[3]);
}

struct HeifItem {
  // Its four-character type; 0 for an item named only by a reference or a property.
  uint32_t type = 0;
  // Its stored size ('ispe').
  std::optional<Size> stored;
  // Its HEVC decoder configuration ('hvcC' body): the decoder allocates the size it names, not
  // the stored one.
  std::string_view hevcConfig;
  // The items it is made from ('dimg'), in order.
  std::vector<uint32_t> inputs;
  // The items it is an auxiliary picture of ('auxl'), such as the picture whose alpha it holds.
  std::vector<uint32_t> auxiliaryOf;
  // Whether the file says where its data is (possibly nowhere: no extents).
  bool located = false;
  // Its data, each extent a view into the file.
  std::vector<std::string_view> extents;
};

struct HeifItems {
  uint32_t primary = 0;
  std::map<uint32_t, HeifItem> items;
  // The size of the file they were read from.
  uint64_t fileSize = 0;
};

// The items of the file's top-level 'meta' box. Nothing when the structure cannot be read
// whole: a box or field beyond the bytes of its container, an item named or located twice, two
// stored sizes for one item, a reference to a missing property, data outside the file or in a
// form not read here (another file, another item's data), or more items than kMaxHeifItems or
// extents of one item than kMaxHeifExtents.
std::optional<HeifItems> readHeifItems(std::string_view file);

// A grid's descriptor: `rows` x `columns` tiles cropped to `output`.
struct HeifGrid {
  uint32_t rows = 0;
  uint32_t columns = 0;
  Size output;
};
std::optional<HeifGrid> readHeifGrid(std::string_view descriptor);

// The canvas of an overlay's descriptor that places `inputs` pictures; nothing when the
// descriptor does not hold a place for each.
std::optional<Size> readHeifOverlay(std::string_view descriptor, size_t inputs);

// The largest picture the parameter sets of an 'hvcC' body name; nothing when one cannot be
// read or there is none.
std::optional<Size> hevcPictureSize(std::string_view hevcConfig);

// Whether libheif may decode the primary picture, and the auxiliary pictures (alpha) it decodes
// with it, within the picture budgets, its decoder planes taking `bytesPerPixel`: each is a coded
// picture (HEVC, AV1) or a grid, overlay or identity made of coded pictures only; every coded
// picture's stored size (and, for HEVC, the size its configuration names, with no parameter sets
// among its data to name another) and every derived picture's own size is within kMaxPixels and
// kMaxWorkBytes; a grid has one reference a tile, at most kMaxHeifInputs, covering its output
// with at most a tile beyond its right and bottom edges; an overlay's pictures add up to at most
// kMaxPixels; and the coded data of every picture decoded, counted each time it is placed, adds
// up to at most the file's size and kMaxRereadBytes. The work is linear in the file's size.
bool heifWithinBudget(const HeifItems& items, uint64_t bytesPerPixel);

}  // namespace vd::files::Img::detail
