// Foreground segmentation: a picture with every pixel outside its foreground subjects made
// transparent, at the picture's full size.
//
// On Linux OpenCV does it (platform/masker/opencv), in a module loaded on the first cut-out
// (platform/Modules.h), so that no other work of the program pays for loading OpenCV. A module
// that cannot be loaded makes every cut-out fail with the loader's reason. What stands out from
// the picture's edge and is in focus, with what lies between its nearby parts, seeds GrabCut, and
// every large enough part of its foreground is kept; one picture always gives the same cut-out. A
// picture where nothing stands out (one colour, a gradient, a texture alone), or whose subject
// covers only a small share of it, has no subject. Tests install a scripted masker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vd::platform {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom without padding.
struct MaskImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct MaskOutcome {
  std::optional<MaskImage> image;  // the cut-out when one was made
  bool noSubject = false;          // the picture holds no foreground subject
  std::string error;               // the facility's description of a failure
};

class ForegroundMasker {
 public:
  virtual ~ForegroundMasker() = default;
  virtual MaskOutcome cutOut(const MaskImage& picture) = 0;

  // The installed masker; until one is installed, the one that loads OpenCV's module.
  static std::shared_ptr<ForegroundMasker> current();
  // Null puts the system's masker back.
  static void install(std::shared_ptr<ForegroundMasker> masker);
};

// The module's one entry point: extern "C" void vd_make_masker(MaskerFactoryResult*).
using MaskerFactoryResult = std::shared_ptr<ForegroundMasker>;
using MaskerFactory = void (*)(MaskerFactoryResult*);
inline constexpr const char* kMaskerModule = "vd_masker.so";
inline constexpr const char* kMaskerFactory = "vd_make_masker";

}  // namespace vd::platform
