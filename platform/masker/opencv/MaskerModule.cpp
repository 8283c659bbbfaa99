// The entry point of the cut-out module (platform/masker/ForegroundMasker.h).
#include "platform/masker/opencv/OpenCvMasker.h"

extern "C" void vd_make_masker(vd::platform::MaskerFactoryResult* masker) {
  *masker = std::make_shared<vd::platform::OpenCvForegroundMasker>();
}
