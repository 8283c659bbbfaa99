// The HEIF decoder's module: libheif and the codecs it links load with it, on the first HEIF
// picture, so that starts which never open one do not pay for loading them. The module knows
// nothing of the picture code; this is all the two share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vd::files::Img::detail {

inline constexpr const char* kHeifModule = "vd_heif.so";
inline constexpr const char* kHeifEntry = "vd_heif_calls";

// A file opened by the module: its primary picture as the file's boxes describe it.
struct HeifFile {
  void* context = nullptr;  // the module's own
  void* handle = nullptr;
  uint32_t primary = 0;  // the primary item's id
  int width = 0, height = 0;
  int depth = 0;  // bits of luma; not positive when unknown
};

// A decoded picture: 8-bit RGBA rows `width * 4` bytes apart, owned by `image` until `release`.
struct HeifPicture {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  void* image = nullptr;
  bool premultiplied = false;
  std::string profile;  // the ICC profile, empty when none
};

struct HeifCalls {
  // Reads `data` (which must outlive the file); false when it is no HEIF file libheif reads.
  bool (*open)(const char* data, size_t size, HeifFile* file);
  // Decodes the primary picture, turned as the file asks; false when it cannot be decoded into
  // 8-bit RGBA of at most `maxPixels`.
  bool (*decode)(const HeifFile* file, uint64_t maxPixels, HeifPicture* picture);
  void (*release)(void* image);
  void (*close)(HeifFile* file);
};

}  // namespace vd::files::Img::detail
