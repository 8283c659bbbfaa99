#include "platform/masker/opencv/FocusMap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace vd::platform {

namespace {

// Edges are found where the grey levels change by about this much over a few pixels.
constexpr double kEdgeLow = 20, kEdgeHigh = 60;
// The further blur, and how much more steeply a sharp edge rises than its blurred copy.
constexpr double kReblur = 1.5;
constexpr double kSharpRatio = 1.6;
// How near a sharp edge (a share of the picture's longer side) still counts as in focus.
constexpr double kNearShare = 0.02;

cv::Mat gradient(const cv::Mat& grey) {
  cv::Mat dx, dy, magnitude;
  cv::Sobel(grey, dx, CV_32F, 1, 0);
  cv::Sobel(grey, dy, CV_32F, 0, 1);
  cv::magnitude(dx, dy, magnitude);
  return magnitude;
}

// What sharp edges enclose: what a fill from the picture's border cannot reach across them.
cv::Mat enclosedBy(const cv::Mat& edges) {
  cv::Mat walls;
  cv::dilate(edges, walls, cv::Mat::ones(3, 3, CV_8U));
  return ~reachedFromBorder(walls);
}

}  // namespace

cv::Mat reachedFromBorder(const cv::Mat& walls) {
  // A frame one pixel wide joins every open stretch of the border into one start.
  cv::Mat fill = cv::Mat::zeros(walls.rows + 2, walls.cols + 2, CV_8U);
  fill(cv::Rect(1, 1, walls.cols, walls.rows)).setTo(255, walls);
  cv::floodFill(fill, cv::Point(0, 0), cv::Scalar(128));
  return fill(cv::Rect(1, 1, walls.cols, walls.rows)) == 128;
}

cv::Mat inFocus(const cv::Mat& bgr) {
  cv::Mat grey8, grey, blurred;
  cv::cvtColor(bgr, grey8, cv::COLOR_BGR2GRAY);
  grey8.convertTo(grey, CV_32F);
  cv::GaussianBlur(grey, blurred, cv::Size(), kReblur);
  cv::Mat edges;
  cv::Canny(grey8, edges, kEdgeLow, kEdgeHigh, 3, true);
  const cv::Mat sharp = edges & (gradient(grey) > gradient(blurred) * kSharpRatio);

  const int near = std::max(1, int(kNearShare * std::max(bgr.cols, bgr.rows)));
  cv::Mat nearSharp;
  cv::dilate(sharp, nearSharp, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * near + 1, 2 * near + 1)));
  return nearSharp | enclosedBy(sharp);
}

}  // namespace vd::platform
