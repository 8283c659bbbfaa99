#include "platform/masker/opencv/OpenCvMasker.h"

#include "platform/masker/opencv/SubjectMask.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vd::platform {

namespace {

// The picture over white as BGR, for the analysis (transparent parts are ground).
cv::Mat overWhite(const cv::Mat& rgba) {
  cv::Mat bgr(rgba.size(), CV_8UC3);
  for (int y = 0; y < rgba.rows; ++y) {
    const auto* in = rgba.ptr<cv::Vec4b>(y);
    auto* out = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      unsigned a = in[x][3];
      for (int k = 0; k < 3; ++k) out[x][2 - k] = uint8_t((in[x][k] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return bgr;
}

}  // namespace

MaskOutcome OpenCvForegroundMasker::cutOut(const MaskImage& picture) {
  const int width = int(picture.width), height = int(picture.height);
  if (width <= 0 || height <= 0 || picture.rgba.size() != size_t(width) * size_t(height) * 4)
    return {std::nullopt, false, "the picture has no pixels"};
  try {
    cv::Mat rgba(height, width, CV_8UC4, const_cast<uint8_t*>(picture.rgba.data()));
    double f = std::min(1.0, double(kWorkSide) / std::max(width, height));
    cv::Size work(std::max(1, int(std::lround(width * f))), std::max(1, int(std::lround(height * f))));
    cv::Mat small;
    cv::resize(rgba, small, work, 0, 0, cv::INTER_AREA);
    cv::Mat subject = subjectMask(overWhite(small), kMinShare * work.area());
    if (subject.empty()) return {std::nullopt, true, ""};

    // The mask at full size, its edge softened over a few pixels.
    cv::Mat alpha;
    cv::resize(subject, alpha, rgba.size(), 0, 0, cv::INTER_LINEAR);
    cv::GaussianBlur(alpha, alpha, cv::Size(), std::max(1.0, std::max(width, height) / 500.0));

    MaskImage out{picture.width, picture.height, picture.rgba};
    for (int y = 0; y < height; ++y) {
      const uint8_t* keep = alpha.ptr<uint8_t>(y);
      uint8_t* row = out.rgba.data() + size_t(y) * size_t(width) * 4;
      for (int x = 0; x < width; ++x) row[x * 4 + 3] = uint8_t((row[x * 4 + 3] * unsigned(keep[x]) + 127) / 255);
    }
    return {std::move(out), false, ""};
  } catch (const cv::Exception& e) {
    return {std::nullopt, false, e.err};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, false, "not enough memory"};
  }
}

}  // namespace vd::platform
