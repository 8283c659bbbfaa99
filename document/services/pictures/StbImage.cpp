// BMP through stb_image, the one translation unit that compiles it, limited to that format: the
// others have readers of their own, and TGA, PSD, HDR and the rest stay out (TGA has no
// signature, so stray bytes could pass for one). stb decodes whole pictures, so a BMP is held to
// kMaxPixels, and every allocation is charged to the decoding thread.
#include "document/services/pictures/ImgDecoders.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vd::files::Img::detail {

namespace {

// Each block starts with its size, so a free can give the charge back.
constexpr size_t kHead = 16;
thread_local uint64_t held = 0;

size_t sizeOf(void* block) {
  size_t size;
  std::memcpy(&size, static_cast<char*>(block) - kHead, sizeof size);
  return size;
}

// A picture of kMaxPixels and the decoder's own buffers.
constexpr uint64_t kStbBudget = kMaxPixels * 4 + kMaxWorkBytes;

}  // namespace

void stbStartDecode() { held = 0; }

void* stbMalloc(size_t size) {
  if (size > kStbBudget - held) return nullptr;
  // Zeroed: stb reads some of its tables before a damaged file has filled them.
  auto* base = static_cast<char*>(std::calloc(size + kHead, 1));
  if (!base) return nullptr;
  std::memcpy(base, &size, sizeof size);
  held += size;
  return base + kHead;
}

void stbFree(void* block) {
  if (!block) return;
  size_t size = sizeOf(block);
  held -= std::min<uint64_t>(held, size);
  std::free(static_cast<char*>(block) - kHead);
}

void* stbRealloc(void* block, size_t size) {
  if (!block) return stbMalloc(size);
  size_t old = sizeOf(block);
  if (size > old && size - old > kStbBudget - held) return nullptr;
  auto* base = static_cast<char*>(std::realloc(static_cast<char*>(block) - kHead, size + kHead));
  if (!base) return nullptr;
  std::memcpy(base, &size, sizeof size);
  held = held - std::min<uint64_t>(held, old) + size;
  return base + kHead;
}

void stbTake(void* block) {
  if (block) std::free(static_cast<char*>(block) - kHead);
}

}  // namespace vd::files::Img::detail

#define STBI_MALLOC(size) vd::files::Img::detail::stbMalloc(size)
#define STBI_REALLOC(block, size) vd::files::Img::detail::stbRealloc(block, size)
#define STBI_FREE(block) vd::files::Img::detail::stbFree(block)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Our own limits bound the area; a side may be as long as they allow.
#define STBI_MAX_DIMENSIONS (1 << 28)
#include <stb/stb_image.h>

namespace vd::files::Img::detail {

bool decodeBmp(std::string_view data, Rows& rows) {
  if (data.size() > size_t(INT_MAX)) return false;
  auto bytes = reinterpret_cast<const stbi_uc*>(data.data());
  int width = 0, height = 0, channels = 0;
  stbStartDecode();
  if (!stbi_info_from_memory(bytes, int(data.size()), &width, &height, &channels)) return false;
  Size size{uint32_t(width), uint32_t(height)};
  // stb draws what a BMP lacks in black, so a few bytes could make it draw the whole picture. A
  // real BMP holds at least a bit for each pixel.
  if (!readable(size) || size.area() > kMaxPixels || data.size() < size.area() / 8 || rows.want(size).area() == 0)
    return false;
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(data.size()), &width, &height, &channels, 4);
  if (!pixels) return false;
  return rows.whole(Pixels::adopt(pixels, size_t(size.area()) * 4, stbTake, pixels), size, false, {});
}

}  // namespace vd::files::Img::detail
