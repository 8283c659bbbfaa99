// Foreground segmentation: a picture with every pixel outside its foreground subject made
// transparent, at the picture's full size.
//
// On Linux OpenCV does it (OpenCvForegroundMasker), in a module loaded on the first cut-out
// (platform/Modules.h), so that no other work of the program pays for loading OpenCV. A module
// that cannot be loaded makes every cut-out fail with the loader's reason. A spectral-residual saliency map of the
// picture, cut by Otsu's threshold, seeds GrabCut as probable foreground (the rest probable
// ground, the outermost pixels sure ground); the largest connected part of GrabCut's foreground is
// the subject, and its edge is feathered. A flat picture, or a subject under a small share of the
// picture, has no subject. The work is done on a copy whose longer side is at most kWorkSide, so
// the time taken does not grow with the picture; only the final mask is drawn at full size.
// Tests install a scripted masker.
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

// In the module only.
class OpenCvForegroundMasker final : public ForegroundMasker {
 public:
  static constexpr int kWorkSide = 400;
  // A subject must cover at least this share of the picture.
  static constexpr double kMinShare = 0.01;
  MaskOutcome cutOut(const MaskImage& picture) override;
};

}  // namespace vd::platform
