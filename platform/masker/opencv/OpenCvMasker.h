// The cut-out module's masker (platform/masker/ForegroundMasker.h): finds the subjects on a copy
// whose longer side is at most kWorkSide (platform/masker/opencv/SubjectMask.h), so the time
// taken does not grow with the picture, then draws their mask at full size, its edge feathered.
#pragma once

#include "platform/masker/ForegroundMasker.h"

namespace vd::platform {

class OpenCvForegroundMasker final : public ForegroundMasker {
 public:
  static constexpr int kWorkSide = 400;
  // A subject must cover at least this share of the picture.
  static constexpr double kMinShare = 0.01;
  MaskOutcome cutOut(const MaskImage& picture) override;
};

}  // namespace vd::platform
