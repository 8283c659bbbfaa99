#include "document/services/pictures/HeifItems.h"

#include <algorithm>
#include <set>
#include <span>

namespace vd::files::Img::detail {

namespace {

// Big-endian fields read in order; once a field runs past the bytes, every later one is 0 and
// ok() is false.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  // An unsigned field of 0 to 8 bytes.
  uint64_t take(size_t size) {
    if (!ok_ || size > bytes_.size() - at_) {
      ok_ = false;
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | uint8_t(bytes_[at_++]);
    return value;
  }
  uint32_t u8() { return uint32_t(take(1)); }
  uint32_t u16() { return uint32_t(take(2)); }
  uint32_t u32() { return uint32_t(take(4)); }
  // An item id, 16 or 32 bits wide.
  uint32_t id(bool wide) { return wide ? u32() : u16(); }
  std::string_view rest() const { return ok_ ? bytes_.substr(at_) : std::string_view(); }
  bool ok() const { return ok_; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

struct Box {
  uint32_t type = 0;
  std::string_view body;
};

// The boxes that fill `bytes` exactly; nothing when one runs past them. With `trailing`
// allowed, bytes after the last whole box are left unread instead.
enum class Trailing { refused, allowed };
std::optional<std::vector<Box>> boxesOf(std::string_view bytes, Trailing trailing = Trailing::refused) {
  std::vector<Box> boxes;
  size_t at = 0;
  while (at < bytes.size()) {
    Fields head(bytes.substr(at));
    uint64_t size = head.u32();
    uint32_t type = head.u32();
    size_t header = 8;
    if (size == 1) {
      size = head.take(8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    if (!head.ok() || size < header || size > bytes.size() - at) {
      if (trailing == Trailing::allowed) break;
      return std::nullopt;
    }
    boxes.push_back({type, bytes.substr(at + header, size - header)});
    at += size;
  }
  return boxes;
}

// A box's fields after the version and flags of a full box.
struct FullBox {
  uint32_t version = 0;
  uint32_t flags = 0;
  Fields fields{{}};
};

FullBox fullBox(std::string_view body) {
  FullBox box;
  box.fields = Fields(body);
  box.version = box.fields.u8();
  box.flags = box.fields.take(3);
  return box;
}

// The one box of the type among `boxes`: nothing when missing, false when there are several.
struct OneBox {
  const Box* box = nullptr;
  bool ok = true;
};

OneBox oneOf(const std::vector<Box>& boxes, uint32_t type) {
  OneBox found;
  for (const Box& box : boxes)
    if (box.type == type) {
      if (found.box) return {nullptr, false};
      found.box = &box;
    }
  return found;
}

// The item of the id, made when new; nothing when that would make more than libheif reads.
HeifItem* itemOf(HeifItems& out, uint32_t id) {
  auto it = out.items.find(id);
  if (it != out.items.end()) return &it->second;
  if (out.items.size() >= kMaxHeifItems) return nullptr;
  return &out.items[id];
}

bool readPrimary(std::string_view body, HeifItems& out) {
  FullBox pitm = fullBox(body);
  if (pitm.version > 1) return false;
  out.primary = pitm.fields.id(pitm.version == 1);
  return pitm.fields.ok();
}

bool readItemInfo(std::string_view body, HeifItems& out) {
  FullBox iinf = fullBox(body);
  uint32_t count = iinf.version == 0 ? iinf.fields.u16() : iinf.fields.u32();
  auto entries = iinf.fields.ok() ? boxesOf(iinf.fields.rest()) : std::nullopt;
  // Boxes beyond the count are not items, for libheif either.
  if (!entries || entries->size() < count) return false;
  std::set<uint32_t> named;
  for (const Box& entry : std::span(*entries).first(count)) {
    if (entry.type != fourCC("infe")) return false;
    FullBox infe = fullBox(entry.body);
    uint32_t id = infe.fields.id(infe.version == 3);
    infe.fields.u16();  // protection index
    // Versions 0 and 1 carry no item type: such items are no pictures.
    uint32_t type = infe.version >= 2 ? infe.fields.u32() : 0;
    HeifItem* item = itemOf(out, id);
    if (!infe.fields.ok() || infe.version > 3 || !named.insert(id).second || !item) return false;
    item->type = type;
  }
  return true;
}

bool readReferences(std::string_view body, HeifItems& out) {
  FullBox iref = fullBox(body);
  if (iref.version > 1) return false;
  const bool wide = iref.version == 1;
  auto references = iref.fields.ok() ? boxesOf(iref.fields.rest()) : std::nullopt;
  if (!references) return false;
  for (const Box& reference : *references) {
    Fields fields(reference.body);
    uint32_t from = fields.id(wide);
    uint32_t count = fields.u16();
    std::vector<uint32_t> to;
    for (uint32_t i = 0; i < count && fields.ok(); ++i) to.push_back(fields.id(wide));
    HeifItem* item = fields.ok() ? itemOf(out, from) : nullptr;
    if (!item) return false;
    if (reference.type == fourCC("dimg")) {
      // A second list of inputs would leave which one counts to the decoder.
      if (!item->inputs.empty() || to.empty()) return false;
      item->inputs = std::move(to);
    } else if (reference.type == fourCC("auxl")) {
      item->auxiliaryOf.insert(item->auxiliaryOf.end(), to.begin(), to.end());
    }
  }
  return true;
}

bool readProperties(std::string_view body, HeifItems& out) {
  auto boxes = boxesOf(body);
  if (!boxes) return false;
  OneBox ipco = oneOf(*boxes, fourCC("ipco"));
  if (!ipco.ok || !ipco.box) return false;
  auto properties = boxesOf(ipco.box->body);
  if (!properties) return false;
  for (const Box& ipma : *boxes) {
    if (ipma.type != fourCC("ipma")) continue;
    FullBox map = fullBox(ipma.body);
    uint32_t entries = map.fields.u32();
    for (uint32_t e = 0; e < entries && map.fields.ok(); ++e) {
      uint32_t id = map.fields.id(map.version >= 1);
      uint32_t count = map.fields.u8();
      for (uint32_t a = 0; a < count && map.fields.ok(); ++a) {
        // The top bit marks the property essential; the rest is its place in ipco, from 1.
        uint32_t index = (map.flags & 1) ? map.fields.u16() & 0x7fff : map.fields.u8() & 0x7f;
        if (index == 0 || !map.fields.ok()) continue;
        if (index > properties->size()) return false;
        const Box& property = (*properties)[index - 1];
        if (property.type != fourCC("hvcC") && property.type != fourCC("ispe")) continue;
        HeifItem* item = itemOf(out, id);
        if (!item) return false;
        if (property.type == fourCC("hvcC")) {
          if (!item->hevcConfig.empty()) return false;
          item->hevcConfig = property.body;
          continue;
        }
        FullBox ispe = fullBox(property.body);
        Size stored{ispe.fields.u32(), ispe.fields.u32()};
        if (!ispe.fields.ok() || item->stored) return false;
        item->stored = stored;
      }
    }
    if (!map.fields.ok()) return false;
  }
  return true;
}

// Where the extent lies in `source`; nothing when it lies (partly) outside. Length 0 means to
// the end.
std::optional<std::string_view> extentIn(std::string_view source, uint64_t offset, uint64_t length) {
  if (offset > source.size() || length > source.size() - offset) return std::nullopt;
  return source.substr(offset, length == 0 ? std::string_view::npos : length);
}

bool readLocations(std::string_view body, std::string_view file, std::string_view idat, HeifItems& out) {
  FullBox iloc = fullBox(body);
  if (iloc.version > 2) return false;
  Fields& f = iloc.fields;
  uint32_t sizes = f.u16();
  const uint32_t offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15,
                 indexSize = iloc.version >= 1 ? sizes & 15 : 0;
  for (uint32_t size : {offsetSize, lengthSize, baseSize, indexSize})
    if (size != 0 && size != 4 && size != 8) return false;
  uint32_t count = iloc.version < 2 ? f.u16() : f.u32();
  std::set<uint32_t> located;
  for (uint32_t i = 0; i < count && f.ok(); ++i) {
    uint32_t id = f.id(iloc.version == 2);
    uint32_t method = iloc.version >= 1 ? f.u16() & 15 : 0;
    uint32_t dataReference = f.u16();
    uint64_t base = f.take(baseSize);
    uint32_t extents = f.u16();
    // Only this file's bytes and its 'idat' are read here.
    if (!f.ok() || dataReference != 0 || method > 1 || extents > kMaxHeifExtents || !located.insert(id).second)
      return false;
    HeifItem* item = itemOf(out, id);
    if (!item) return false;
    item->located = true;
    for (uint32_t e = 0; e < extents && f.ok(); ++e) {
      f.take(indexSize);
      uint64_t offset = f.take(offsetSize), length = f.take(lengthSize);
      if (offset > UINT64_MAX - base) return false;
      auto extent = extentIn(method == 0 ? file : idat, base + offset, length);
      if (!f.ok() || !extent) return false;
      item->extents.push_back(*extent);
    }
  }
  return f.ok();
}

// The bits of an HEVC parameter set, emulation prevention bytes dropped; past the end every bit
// is 0 and ok() is false.
class Bits {
 public:
  explicit Bits(std::string_view nal) : nal_(nal) {}
  uint32_t bit() {
    if (bit_ == 0) {
      // 00 00 03 stands for 00 00.
      if (zeros_ >= 2 && at_ < nal_.size() && nal_[at_] == 3) {
        ++at_;
        zeros_ = 0;
      }
      if (at_ >= nal_.size()) {
        ok_ = false;
        return 0;
      }
      byte_ = uint8_t(nal_[at_++]);
      zeros_ = byte_ == 0 ? zeros_ + 1 : 0;
      bit_ = 8;
    }
    return byte_ >> --bit_ & 1;
  }
  uint64_t bits(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  // An unsigned Exp-Golomb number; longer ones than 32 bits are refused.
  uint32_t ue() {
    int zeros = 0;
    while (ok_ && bit() == 0)
      if (++zeros > 31) ok_ = false;
    return ok_ ? uint32_t((uint64_t(1) << zeros) - 1 + bits(zeros)) : 0;
  }
  bool ok() const { return ok_; }

 private:
  std::string_view nal_;
  size_t at_ = 0;
  uint32_t byte_ = 0;
  int bit_ = 0;
  int zeros_ = 0;
  bool ok_ = true;
};

constexpr uint32_t kHevcVps = 32, kHevcSps = 33, kHevcPps = 34;

// The picture size of a sequence parameter set (with its two-byte NAL header).
std::optional<Size> spsPictureSize(std::string_view nal) {
  Bits b(nal);
  b.bits(16);  // NAL header
  b.bits(4);   // video parameter set id
  const uint32_t subLayers = uint32_t(b.bits(3));
  b.bits(1);
  b.bits(88 + 8);  // general profile, tier and level
  std::vector<bool> profilePresent(subLayers), levelPresent(subLayers);
  for (uint32_t i = 0; i < subLayers; ++i) {
    profilePresent[i] = b.bit();
    levelPresent[i] = b.bit();
  }
  if (subLayers > 0)
    for (uint32_t i = subLayers; i < 8; ++i) b.bits(2);
  for (uint32_t i = 0; i < subLayers; ++i) {
    if (profilePresent[i]) b.bits(88);
    if (levelPresent[i]) b.bits(8);
  }
  b.ue();  // sequence parameter set id
  if (b.ue() == 3) b.bit();  // separate colour planes of 4:4:4
  Size size;
  size.width = b.ue();
  size.height = b.ue();
  if (!b.ok()) return std::nullopt;
  return size;
}

// An item's extents read in order as the one run of bytes the decoder joins them into, without
// joining them.
class Joined {
 public:
  explicit Joined(const std::vector<std::string_view>& parts) : parts_(parts) {}
  bool atEnd() {
    settle();
    return part_ == parts_.size();
  }
  // The next `count` bytes as a big-endian number; false when fewer are left.
  bool number(size_t count, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < count; ++i) {
      if (atEnd()) return false;
      value = value << 8 | uint8_t(parts_[part_][at_++]);
    }
    return true;
  }
  // Moves on `count` bytes; false when fewer are left.
  bool skip(uint64_t count) {
    while (count > 0) {
      if (atEnd()) return false;
      const uint64_t step = std::min<uint64_t>(count, parts_[part_].size() - at_);
      at_ += size_t(step);
      count -= step;
    }
    return true;
  }

 private:
  // Past the end of a part, on to the next one that is not empty.
  void settle() {
    while (part_ < parts_.size() && at_ == parts_[part_].size()) {
      ++part_;
      at_ = 0;
    }
  }
  const std::vector<std::string_view>& parts_;
  size_t part_ = 0;
  size_t at_ = 0;
};

// Whether the coded data, NAL units each after a big-endian length of `lengthSize` bytes, holds
// a parameter set: it would take the place of the configuration's.
bool holdsParameterSets(const std::vector<std::string_view>& extents, size_t lengthSize) {
  Joined data(extents);
  while (!data.atEnd()) {
    uint64_t length = 0, header = 0;
    if (!data.number(lengthSize, length)) return false;
    if (length == 0) continue;
    // A unit longer than the data ends the decode there, yet its type is read.
    if (!data.number(1, header)) return false;
    const uint32_t type = header >> 1 & 0x3f;
    if (type == kHevcVps || type == kHevcSps || type == kHevcPps) return true;
    if (!data.skip(length - 1)) return false;
  }
  return false;
}

}  // namespace

std::optional<HeifItems> readHeifItems(std::string_view file) {
  // libheif reads past what follows the file's last whole box, and so do we: the data items
  // name is checked to lie in the file.
  auto top = boxesOf(file, Trailing::allowed);
  if (!top) return std::nullopt;
  OneBox meta = oneOf(*top, fourCC("meta"));
  if (!meta.box) return std::nullopt;
  FullBox metaBox = fullBox(meta.box->body);
  auto boxes = metaBox.fields.ok() ? boxesOf(metaBox.fields.rest()) : std::nullopt;
  if (!boxes) return std::nullopt;
  OneBox pitm = oneOf(*boxes, fourCC("pitm")), iinf = oneOf(*boxes, fourCC("iinf")),
         iref = oneOf(*boxes, fourCC("iref")), iprp = oneOf(*boxes, fourCC("iprp")),
         iloc = oneOf(*boxes, fourCC("iloc")), idat = oneOf(*boxes, fourCC("idat"));
  for (const OneBox& box : {pitm, iinf, iref, iprp, iloc, idat})
    if (!box.ok) return std::nullopt;
  if (!pitm.box || !iinf.box || !iloc.box) return std::nullopt;
  HeifItems out;
  out.fileSize = file.size();
  if (!readPrimary(pitm.box->body, out) || !readItemInfo(iinf.box->body, out) ||
      (iref.box && !readReferences(iref.box->body, out)) || (iprp.box && !readProperties(iprp.box->body, out)) ||
      !readLocations(iloc.box->body, file, idat.box ? idat.box->body : std::string_view(), out))
    return std::nullopt;
  return out;
}

std::optional<Size> hevcPictureSize(std::string_view hevcConfig) {
  Fields f(hevcConfig);
  f.take(22);  // version, profile, level, formats, frame rate and the NAL unit length size
  uint32_t arrays = f.u8();
  std::optional<Size> largest;
  for (uint32_t a = 0; a < arrays && f.ok(); ++a) {
    uint32_t type = f.u8() & 0x3f, units = f.u16();
    for (uint32_t u = 0; u < units && f.ok(); ++u) {
      uint32_t length = f.u16();
      std::string_view nal = f.rest().substr(0, length);
      f.take(length);
      if (type != kHevcSps) continue;
      auto size = spsPictureSize(nal);
      if (!size || !f.ok()) return std::nullopt;
      largest = Size{std::max(largest ? largest->width : 0, size->width),
                     std::max(largest ? largest->height : 0, size->height)};
    }
  }
  if (!f.ok()) return std::nullopt;
  return largest;
}

std::optional<HeifGrid> readHeifGrid(std::string_view descriptor) {
  Fields f(descriptor);
  uint32_t version = f.u8(), flags = f.u8();
  HeifGrid grid;
  grid.rows = f.u8() + 1;
  grid.columns = f.u8() + 1;
  const size_t side = (flags & 1) ? 4 : 2;
  grid.output = {uint32_t(f.take(side)), uint32_t(f.take(side))};
  if (!f.ok() || version != 0) return std::nullopt;
  return grid;
}

std::optional<Size> readHeifOverlay(std::string_view descriptor, size_t inputs) {
  Fields f(descriptor);
  uint32_t version = f.u8(), flags = f.u8();
  f.take(8);  // the background colour
  const size_t field = (flags & 1) ? 4 : 2;
  Size canvas{uint32_t(f.take(field)), uint32_t(f.take(field))};
  // Each picture's place, two signed fields.
  if (!f.ok() || version != 0 || (descriptor.size() - 2 - 8 - 2 * field) / (2 * field) < inputs)
    return std::nullopt;
  return canvas;
}

bool heifWithinBudget(const HeifItems& items, uint64_t bytesPerPixel) {
  auto fits = [&](Size size) {
    return size.width > 0 && size.height > 0 && size.area() <= kMaxPixels &&
           size.area() * bytesPerPixel <= kMaxWorkBytes;
  };
  auto find = [&](uint32_t id) -> const HeifItem* {
    auto it = items.items.find(id);
    return it == items.items.end() ? nullptr : &it->second;
  };
  // The coded data libheif reads, each item's where it is placed, charged before it is looked
  // into: so is the work here.
  const uint64_t dataBudget = items.fileSize + kMaxRereadBytes;
  uint64_t dataRead = 0;
  auto charge = [&](const HeifItem& item) {
    for (std::string_view extent : item.extents) dataRead += extent.size();
    return dataRead <= dataBudget;
  };
  // Pictures often share one configuration: each is read once.
  std::map<const char*, std::optional<Size>> configured;
  auto configuredSize = [&](std::string_view hevcConfig) {
    auto known = configured.find(hevcConfig.data());
    if (known != configured.end()) return known->second;
    return configured[hevcConfig.data()] = hevcPictureSize(hevcConfig);
  };
  // The size a coded picture is decoded at, within the budgets: an HEVC picture's is the one its
  // configuration names where that is larger than the stored one. Nothing for any other picture.
  std::map<uint32_t, std::optional<Size>> measured;
  auto decodedSize = [&](uint32_t id) -> std::optional<Size> {
    auto known = measured.find(id);
    if (known != measured.end()) return known->second;
    std::optional<Size> size;
    const HeifItem* item = find(id);
    if (item && item->located && item->stored && fits(*item->stored)) {
      if (item->type == fourCC("av01")) {
        size = item->stored;
      } else if (item->type == fourCC("hvc1")) {
        auto coded = configuredSize(item->hevcConfig);
        if (coded && !holdsParameterSets(item->extents, (uint8_t(item->hevcConfig[21]) & 3) + 1))
          size = Size{std::max(coded->width, item->stored->width), std::max(coded->height, item->stored->height)};
        if (size && !fits(*size)) size.reset();
      }
    }
    return measured[id] = size;
  };
  auto pictureFits = [&](uint32_t id, const HeifItem* item) {
    if (!item || !charge(*item)) return false;
    if (decodedSize(id)) return true;
    if (item->inputs.empty() || item->inputs.size() > kMaxHeifInputs) return false;
    // Tiles named more than once count each time: each is decoded where it is placed.
    uint64_t inputArea = 0;
    Size largest;
    for (uint32_t input : item->inputs) {
      const HeifItem* tile = find(input);
      if (!tile || !charge(*tile)) return false;
      auto size = decodedSize(input);
      if (!size) return false;
      inputArea += size->area();
      largest = {std::max(largest.width, size->width), std::max(largest.height, size->height)};
    }
    if (item->type == fourCC("iden")) return item->inputs.size() == 1;
    // A descriptor is stored in one piece.
    if (!item->located || item->extents.size() != 1) return false;
    if (item->type == fourCC("grid")) {
      auto grid = readHeifGrid(item->extents[0]);
      if (!grid || !fits(grid->output) || uint64_t(grid->rows) * grid->columns != item->inputs.size()) return false;
      return inputArea <=
             (uint64_t(grid->output.width) + largest.width) * (uint64_t(grid->output.height) + largest.height);
    }
    if (item->type == fourCC("iovl")) {
      auto canvas = readHeifOverlay(item->extents[0], item->inputs.size());
      return canvas && fits(*canvas) && inputArea <= kMaxPixels;
    }
    return false;
  };
  if (!pictureFits(items.primary, find(items.primary))) return false;
  // libheif decodes an alpha plane along with its picture.
  for (const auto& [id, item] : items.items)
    if (id != items.primary &&
        std::find(item.auxiliaryOf.begin(), item.auxiliaryOf.end(), items.primary) != item.auxiliaryOf.end() &&
        !pictureFits(id, &item))
      return false;
  return true;
}

}  // namespace vd::files::Img::detail
