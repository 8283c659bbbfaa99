// The one translation unit that compiles stb_image, limited to the formats we let it read. TGA,
// PSD, HDR and the others stay out: TGA has no signature, so stray bytes could pass for one. GIF
// and JPEG have readers of their own (ImgGif.cpp, ImgJpeg.cpp). Every allocation is charged to the decoding thread.
#include "document/services/pictures/ImgDecoders.h"

#include <algorithm>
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

}  // namespace

void stbStartDecode() { held = 0; }

void* stbMalloc(size_t size) {
  if (size > kMaxDecodeBytes - held) return nullptr;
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
  if (size > old && size - old > kMaxDecodeBytes - held) return nullptr;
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
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Our own budget bounds the area; a side may be as long as the whole budget.
#define STBI_MAX_DIMENSIONS (1 << 27)
#include <stb/stb_image.h>
