// Foreground segmentation: a picture with every pixel outside its foreground subjects made
// transparent, at the picture's full size.
//
// Linux has no such facility: AbsentForegroundMasker says it is unavailable and the AI Cut-out
// feature reports that it cannot run. Tests install a scripted masker.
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
  virtual bool available() = 0;
  virtual MaskOutcome cutOut(const MaskImage& picture) = 0;

  static std::shared_ptr<ForegroundMasker> current();
  // Null puts the system's masker back.
  static void install(std::shared_ptr<ForegroundMasker> masker);
};

class AbsentForegroundMasker final : public ForegroundMasker {
 public:
  bool available() override { return false; }
  MaskOutcome cutOut(const MaskImage&) override { return {std::nullopt, false, "not available"}; }
};

}  // namespace vd::platform
