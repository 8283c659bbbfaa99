#include "platform/masker/opencv/BarrierDistance.h"

#include <algorithm>
#include <limits>

namespace vd::platform {

namespace {

constexpr int kPasses = 3;

}  // namespace

cv::Mat barrierDistance(const cv::Mat& channel) {
  CV_Assert(channel.type() == CV_32F);
  const int width = channel.cols, height = channel.rows;
  cv::Mat distance(channel.size(), CV_32F, cv::Scalar(std::numeric_limits<float>::infinity()));
  distance.row(0).setTo(0);
  distance.row(height - 1).setTo(0);
  distance.col(0).setTo(0);
  distance.col(width - 1).setTo(0);
  // The highest and lowest value on the best path found so far to each pixel.
  cv::Mat high = channel.clone(), low = channel.clone();

  // Takes the path through the neighbour at (ny, nx) when that lowers the barrier at (y, x).
  auto relax = [&](int y, int x, int ny, int nx) {
    const float value = channel.at<float>(y, x);
    const float top = std::max(high.at<float>(ny, nx), value), bottom = std::min(low.at<float>(ny, nx), value);
    float& here = distance.at<float>(y, x);
    if (top - bottom < here) {
      here = top - bottom;
      high.at<float>(y, x) = top;
      low.at<float>(y, x) = bottom;
    }
  };
  for (int pass = 0; pass < kPasses; ++pass) {
    if (pass % 2 == 0) {
      for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
          relax(y, x, y - 1, x);
          relax(y, x, y, x - 1);
        }
    } else {
      for (int y = height - 2; y >= 1; --y)
        for (int x = width - 2; x >= 1; --x) {
          relax(y, x, y + 1, x);
          relax(y, x, y, x + 1);
        }
    }
  }
  return distance;
}

}  // namespace vd::platform
