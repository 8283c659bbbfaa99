#include "common/Semaphore.h"
#include "document/services/pictures/ImgDecoders.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vd::files {

Pixels::Pixels(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  *this = zeroed(bytes.size());
  if (data_) std::memcpy(data_, bytes.data(), bytes.size());
}

Pixels Pixels::zeroed(size_t size) {
  // calloc maps fresh zero pages for large blocks: untouched parts of a canvas stay free.
  void* block = size ? std::calloc(size, 1) : nullptr;
  if (!block) return {};
  return adopt(static_cast<uint8_t*>(block), size, std::free, block);
}

Pixels Pixels::adopt(uint8_t* data, size_t size, void (*release)(void*), void* owner) {
  Pixels p;
  p.owner_ = std::unique_ptr<void, void (*)(void*)>(owner, release);
  p.data_ = data;
  p.size_ = size;
  return p;
}

namespace Img {

namespace detail {

bool withinBudget(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t extraBytes) {
  if (width == 0 || height == 0 || width > kMaxPixels || height > kMaxPixels) return false;
  uint64_t pixels = width * height;
  return pixels <= kMaxPixels && extraBytes <= kMaxDecodeBytes &&
         pixels * bytesPerPixel <= kMaxDecodeBytes - extraBytes;
}

std::optional<Decoded> decodeStb(std::string_view data) {
  if (data.size() > size_t(INT_MAX)) return std::nullopt;
  auto bytes = reinterpret_cast<const stbi_uc*>(data.data());
  int width = 0, height = 0, channels = 0;
  stbStartDecode();
  if (!stbi_info_from_memory(bytes, int(data.size()), &width, &height, &channels)) return std::nullopt;
  // The picture itself; the decoder's own buffers are charged as it allocates them.
  if (!withinBudget(uint64_t(width), uint64_t(height), 4)) return std::nullopt;
  // stb draws what a BMP lacks in black, so a few bytes could make it draw the whole budget. A
  // real BMP holds at least a bit for each pixel.
  uint64_t area = uint64_t(width) * uint64_t(height);
  if (data.substr(0, 2) == "BM" && data.size() < area / 8) return std::nullopt;
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(data.size()), &width, &height, &channels, 4);
  if (!pixels) return std::nullopt;
  Decoded d;
  d.picture.width = uint32_t(width);
  d.picture.height = uint32_t(height);
  d.picture.rgba = Pixels::adopt(pixels, size_t(width) * size_t(height) * 4, stbTake, pixels);
  d.profile = pngProfile(data);
  return d;
}

}  // namespace detail

namespace {

bool startsWith(std::string_view data, std::string_view magic) {
  return data.size() >= magic.size() && data.compare(0, magic.size(), magic) == 0;
}

// An ISO media file (HEIF) whose first box names a brand of still pictures or sequences.
bool isHeif(std::string_view data) {
  if (data.size() < 12 || data.substr(4, 4) != "ftyp") return false;
  std::string_view brand = data.substr(8, 4);
  for (std::string_view b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (brand == b) return true;
  return false;
}

std::optional<detail::Decoded> decode(std::string_view data) {
  using namespace detail;
  if (startsWith(data, std::string_view("II*\0", 4)) || startsWith(data, std::string_view("MM\0*", 4)) ||
      startsWith(data, std::string_view("II+\0", 4)) || startsWith(data, std::string_view("MM\0+", 4)))
    return decodeTiff(data);
  if (startsWith(data, "RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") return decodeWebP(data);
  if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a")) return decodeGif(data);
  if (isHeif(data)) return decodeHeif(data);
  if (startsWith(data, "\xFF\xD8")) return decodeJpeg(data);
  return decodeStb(data);
}

// Admits kDecodesAtOnce callers at a time: each decode may hold up to kMaxDecodeBytes.
class DecodeSlot {
 public:
  DecodeSlot() { gate().wait(); }
  ~DecodeSlot() { gate().signal(); }
  DecodeSlot(const DecodeSlot&) = delete;
  DecodeSlot& operator=(const DecodeSlot&) = delete;

 private:
  static const Semaphore& gate() {
    static const Semaphore slots(kDecodesAtOnce);
    return slots;
  }
};

std::optional<Picture> decodeInSRGB(std::string_view data) {
  auto decoded = decode(data);
  if (!decoded) return std::nullopt;
  if (!decoded->profile.empty()) detail::toSRGB(decoded->picture, decoded->profile);
  return std::move(decoded->picture);
}

}  // namespace

std::optional<Picture> cg(std::string_view data) {
  DecodeSlot slot;
  return decodeInSRGB(data);
}

std::optional<std::string> forPage(std::string_view data, std::string_view ext) {
  // The decoded picture, its smaller copy and the PNG all count against one slot.
  DecodeSlot slot;
  auto picture = decodeInSRGB(data);
  if (!picture) return std::nullopt;
  bool keepable = ext == "png" || ext == "jpg" || ext == "jpeg";
  if (keepable && std::max(picture->width, picture->height) <= uint32_t(kPageMaxSide))
    return std::string(data);
  auto smaller = scaled(*picture, kPageMaxSide);
  if (!smaller) return std::nullopt;
  picture.reset();
  return png(*smaller);
}

}  // namespace Img

}  // namespace vd::files
