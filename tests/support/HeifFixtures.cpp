#include "tests/support/HeifFixtures.h"

#include "common/ByteOrder.h"
#include "tests/support/PictureFixtures.h"

#include <libheif/heif.h>

namespace vd::test {

namespace {

std::string big(uint64_t v, int bytes) {
  std::string out;
  appendBigEndian(out, v, bytes);
  return out;
}

bool inIdat(const HeifItemSpec& item) { return item.type == "grid" || item.type == "iovl"; }

// Everything in 'meta'; the data in 'mdat' is placed from `mdatAt` in the file.
std::string metaBox(uint32_t primary, const std::vector<HeifItemSpec>& items, bool wide, uint64_t mdatAt) {
  const int idBytes = wide ? 4 : 2;
  std::string hdlr = isoFullBox("hdlr", 0, 0, big(0, 4) + "pict" + std::string(12, '\0') + std::string(1, '\0'));
  std::string pitm = isoFullBox("pitm", wide, 0, big(primary, idBytes));

  std::string entries;
  for (const auto& item : items)
    entries += isoFullBox("infe", wide ? 3 : 2, 0, big(item.id, idBytes) + big(0, 2) + item.type + '\0');
  std::string iinf = isoFullBox("iinf", wide, 0, big(items.size(), wide ? 4 : 2) + entries);

  std::string references;
  for (const auto& item : items) {
    if (!item.inputs.empty()) {
      std::string to;
      for (uint32_t id : item.inputs) to += big(id, idBytes);
      references += isoBox("dimg", big(item.id, idBytes) + big(item.inputs.size(), 2) + to);
    }
    if (item.alphaOf) references += isoBox("auxl", big(item.id, idBytes) + big(1, 2) + big(item.alphaOf, idBytes));
  }
  std::string iref = references.empty() ? std::string() : isoFullBox("iref", wide, 0, references);

  std::string properties, associations;
  size_t count = 0;
  uint32_t associated = 0;
  for (const auto& item : items) {
    std::vector<std::string> own = item.properties;
    if (item.width || item.height) own.push_back(isoFullBox("ispe", 0, 0, big(item.width, 4) + big(item.height, 4)));
    if (item.alphaOf) own.push_back(isoFullBox("auxC", 0, 0, std::string("urn:mpeg:hevc:2015:auxid:1") + '\0'));
    if (own.empty()) continue;
    ++associated;
    associations += big(item.id, idBytes) + big(own.size(), 1);
    for (const auto& property : own) {
      properties += property;
      associations += big(0x8000 | ++count, 2);  // essential, 16-bit index
    }
  }
  std::string iprp = isoBox("iprp", isoBox("ipco", properties) +
                                        isoFullBox("ipma", wide, 1, big(associated, 4) + associations));

  std::string idat, locations;
  uint64_t mdatOffset = mdatAt;
  uint32_t located = 0;
  for (const auto& item : items) {
    if (!item.extents.empty()) {
      ++located;
      locations += big(item.id, idBytes) + big(0, 2) + big(0, 2) + big(item.extents.size(), 2);
      for (const auto& [offset, length] : item.extents) locations += big(mdatAt + offset, 4) + big(length, 4);
      continue;
    }
    if (item.data.empty()) continue;
    ++located;
    bool local = inIdat(item);
    uint64_t offset = local ? idat.size() : mdatOffset;
    if (local)
      idat += item.data;
    else
      mdatOffset += item.data.size();
    locations += big(item.id, idBytes) + big(local ? 1 : 0, 2) + big(0, 2) + big(1, 2) + big(offset, 4) +
                 big(item.data.size(), 4);
  }
  // Offsets and lengths of four bytes, no base offset.
  std::string iloc = isoFullBox("iloc", wide ? 2 : 1, 0, big(0x4400, 2) + big(located, wide ? 4 : 2) + locations);
  return isoFullBox("meta", 0, 0,
                    hdlr + pitm + iinf + iref + iprp + iloc + (idat.empty() ? std::string() : isoBox("idat", idat)));
}

// Bits written from the top of each byte.
class BitWriter {
 public:
  void bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bit(value >> i & 1);
  }
  // Unsigned Exp-Golomb.
  void ue(uint32_t value) {
    uint64_t coded = uint64_t(value) + 1;
    int length = 0;
    while (coded >> length > 1) ++length;
    bits(0, length);
    bits(coded, length + 1);
  }
  // The stop bit, then zeros to the byte's end; 00 00 0x gets its emulation prevention byte.
  std::string finish() {
    bit(1);
    while (used_ != 0) bit(0);
    std::string out;
    int zeros = 0;
    for (char c : bytes_) {
      if (zeros >= 2 && uint8_t(c) <= 3) {
        out += '\3';
        zeros = 0;
      }
      out += c;
      zeros = c == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  void bit(uint32_t b) {
    if (used_ == 0) bytes_ += '\0';
    bytes_.back() = char(uint8_t(bytes_.back()) | b << (7 - used_));
    used_ = (used_ + 1) % 8;
  }
  std::string bytes_;
  int used_ = 0;
};

}  // namespace

std::string hevcConfigBox(uint32_t width, uint32_t height) {
  BitWriter sps;
  sps.bits(0x4201, 16);  // NAL header: a sequence parameter set
  sps.bits(0, 4);        // video parameter set 0
  sps.bits(0, 3);        // no sub-layers
  sps.bits(1, 1);
  sps.bits(0x01, 8);  // Main profile
  sps.bits(0x60000000, 32);
  sps.bits(0x900000000000, 48);
  sps.bits(90, 8);  // level 3
  sps.ue(0);        // parameter set 0
  sps.ue(1);        // 4:2:0
  sps.ue(width);
  sps.ue(height);
  std::string nal = sps.finish();
  // Main profile, 4:2:0, 8 bits, NAL units after four-byte lengths; one array of one unit.
  std::string config = big(1, 1) + big(0x01, 1) + big(0x60000000, 4) + big(0x900000000000, 6) + big(90, 1) +
                       big(0xf000, 2) + big(0xfc, 1) + big(0xfd, 1) + big(0xf8, 1) + big(0xf8, 1) + big(0, 2) +
                       big(0x0f, 1) + big(1, 1) + big(0x80 | 33, 1) + big(1, 2) + big(nal.size(), 2) + nal;
  return isoBox("hvcC", config);
}

std::string isoBox(const std::string& type, const std::string& body) { return big(body.size() + 8, 4) + type + body; }

std::string isoFullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& body) {
  return isoBox(type, big(version, 1) + big(flags, 3) + body);
}

std::string heifFile(uint32_t primary, const std::vector<HeifItemSpec>& items, HeifIds ids) {
  std::string ftyp = isoBox("ftyp", std::string("heic") + big(0, 4) + "mif1heic");
  std::string mdat;
  for (const auto& item : items)
    if (!inIdat(item) && item.extents.empty()) mdat += item.data;
  const bool wide = ids == HeifIds::wide;
  // The meta box's size does not depend on where the data lies.
  uint64_t mdatAt = ftyp.size() + metaBox(primary, items, wide, 0).size() + 8;
  return ftyp + metaBox(primary, items, wide, mdatAt) + isoBox("mdat", mdat);
}

std::string heifGridDescriptor(uint32_t rows, uint32_t columns, uint32_t width, uint32_t height) {
  bool wide = width > 0xffff || height > 0xffff;
  return big(0, 1) + big(wide, 1) + big(rows - 1, 1) + big(columns - 1, 1) + big(width, wide ? 4 : 2) +
         big(height, wide ? 4 : 2);
}

std::string heifOverlayDescriptor(uint32_t width, uint32_t height, size_t inputs) {
  return big(0, 1) + big(1, 1) + big(0xffff, 8) + big(width, 4) + big(height, 4) +
         std::string(inputs * 8, '\0');
}

std::string heifGridOfRepeatedPieces(uint32_t side, uint32_t pieces, size_t padding) {
  std::vector<HeifItemSpec> items;
  std::vector<uint32_t> tiles;
  for (uint32_t i = 0; i < side * side; ++i) tiles.push_back(100 + i);
  const uint32_t width = side * 64;
  items.push_back({1, "grid", width, width, tiles, 0, heifGridDescriptor(side, side, width, width), {}});
  // The padding is an item of its own, so that it lies first in 'mdat'.
  items.push_back({2, "Exif", 0, 0, {}, 0, std::string(padding, '\0'), {}});
  const std::string config = hevcConfigBox(64, 64);
  const std::vector<std::pair<uint64_t, uint64_t>> everything(pieces, {0, 0});
  for (uint32_t tile : tiles) items.push_back({tile, "hvc1", 64, 64, {}, 0, "", {config}, everything});
  return heifFile(1, items);
}

HevcTile hevcTile(uint32_t side, uint8_t r, uint8_t g, uint8_t b) {
  heif_init(nullptr);
  heif_image* image = nullptr;
  heif_image_create(int(side), int(side), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, int(side), int(side), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* pixel = plane + size_t(y) * stride + x * 3;
      pixel[0] = r, pixel[1] = g, pixel[2] = b;
    }
  std::string heic = heicOf(image);
  // Without alpha and at a size HEVC codes whole, the file holds this one picture: its one 'hvcC'
  // and all of 'mdat'.
  HevcTile tile;
  size_t hvcC = heic.find("hvcC"), mdat = heic.find("mdat");
  if (hvcC == std::string::npos || hvcC < 4 || mdat == std::string::npos || mdat < 4) return tile;
  auto sizeAt = [&](size_t at) {
    return size_t(uint8_t(heic[at])) << 24 | size_t(uint8_t(heic[at + 1])) << 16 | size_t(uint8_t(heic[at + 2])) << 8 |
           uint8_t(heic[at + 3]);
  };
  tile.hvcC = heic.substr(hvcC - 4, sizeAt(hvcC - 4));
  tile.data = heic.substr(mdat + 4, sizeAt(mdat - 4) - 8);
  return tile;
}

}  // namespace vd::test
