#include "document/services/pictures/HeifItems.h"
#include "document/services/pictures/HeifModule.h"
#include "document/services/pictures/ImgDecoders.h"
#include "platform/Modules.h"

#include <algorithm>
#include <cstdint>

namespace vd::files::Img::detail {

namespace {

// The decoder's module, loaded on the first HEIF picture; none when it cannot be loaded, and then
// HEIF pictures are pictures we cannot open.
const HeifCalls* calls() { return platform::moduleCalls<HeifCalls>(kHeifModule, kHeifEntry); }

// The primary picture, turned as the file asks, as 8-bit RGBA. libheif decodes whole pictures
// only, so the RGBA picture is held to kMaxPixels and the decoder's planes to kMaxWorkBytes, and
// so is every picture the primary one is made from, as the file's items say.
bool decodePrimary(const HeifCalls& heif, const HeifFile& file, const HeifItems& items, Rows& rows) {
  if (file.primary != items.primary) return false;
  // The decoder's planes: three full ones and alpha, of one or two bytes.
  uint64_t planes = 4 * (file.depth > 8 ? 2 : 1);
  Size size{uint32_t(std::max(file.width, 0)), uint32_t(std::max(file.height, 0))};
  if (!readable(size) || size.area() > kMaxPixels || size.area() * planes > kMaxWorkBytes ||
      !heifWithinBudget(items, planes) || rows.want(size).area() == 0)
    return false;
  HeifPicture picture;
  if (!heif.decode(&file, kMaxPixels, &picture)) return false;
  Size decoded{uint32_t(picture.width), uint32_t(picture.height)};
  Pixels pixels = Pixels::adopt(picture.pixels, size_t(decoded.area()) * 4, heif.release, picture.image);
  return rows.whole(std::move(pixels), decoded, picture.premultiplied, picture.profile);
}

}  // namespace

bool decodeHeif(std::string_view data, Rows& rows) {
  auto items = readHeifItems(data);
  if (!items) return false;
  const HeifCalls* heif = calls();
  if (!heif) return false;
  HeifFile file;
  if (!heif->open(data.data(), data.size(), &file)) return false;
  bool ok = decodePrimary(*heif, file, *items, rows);
  heif->close(&file);
  return ok;
}

}  // namespace vd::files::Img::detail
