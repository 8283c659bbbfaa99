// The decoders behind Img::cg, one file each, and what they share: the size budget and the
// colour profile carried along to the sRGB conversion. Internal to the picture helpers.
#pragma once

#include "document/services/pictures/Img.h"

namespace vd::files::Img::detail {

// A decoded picture and the ICC profile its file carries (empty when none).
struct Decoded {
  Picture picture;
  std::string profile;
};

// True when a picture of this size fits kMaxPixels and a decoder that holds `bytesPerPixel`
// bytes for each of its pixels, plus `extraBytes`, fits kMaxDecodeBytes.
bool withinBudget(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t extraBytes = 0);

// Each gives nothing for bytes it cannot read or a picture over the budget.
std::optional<Decoded> decodeStb(std::string_view data);  // PNG, BMP
std::optional<Decoded> decodeJpeg(std::string_view data);
std::optional<Decoded> decodeGif(std::string_view data);
std::optional<Decoded> decodeWebP(std::string_view data);
std::optional<Decoded> decodeTiff(std::string_view data);
std::optional<Decoded> decodeHeif(std::string_view data);

// The ICC profile stored in a PNG file (iCCP); empty when there is none or it is damaged.
std::string pngProfile(std::string_view data);

// Turns the samples from the colours of an RGB ICC profile into sRGB, in place. Profiles that
// do not parse or do not describe RGB leave the picture as it is.
void toSRGB(Picture& picture, std::string_view profile);

// stb_image allocates through these (StbImage.cpp): each thread's decode may hold at most
// kMaxDecodeBytes, so a file that declares a huge picture fails at the allocation, before the
// memory is touched. `stbTake` releases a buffer handed out by a finished decode.
void stbStartDecode();
void* stbMalloc(size_t size);
void* stbRealloc(void* block, size_t size);
void stbFree(void* block);
void stbTake(void* block);

}  // namespace vd::files::Img::detail
