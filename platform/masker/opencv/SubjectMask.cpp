#include "platform/masker/opencv/SubjectMask.h"

#include "platform/masker/opencv/BarrierDistance.h"
#include "platform/masker/opencv/FocusMap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vd::platform {

namespace {

// What stands out less than this share of the seed's threshold is sure ground: GrabCut may then
// not spread into distant ground whose colours happen to be missing from the edge.
constexpr double kGroundShare = 0.75;
// GrabCut models each side with this many colour clusters and needs as many pixels a side.
constexpr int kClusters = 5;
constexpr int kIterations = 5;
// Parts of the seed this close together (a share of the picture's longer side) belong to one
// subject, and the smallest parts taken into account cover this share of the least subject.
constexpr double kPartGap = 0.02;
constexpr double kPartShare = 0.2;
// Blurred ground that stands out may lie largely behind sharp subjects and so border their focus
// along most of its outline; a smooth face within a sharp outline fades into the ground only
// through a gap or two in it.
constexpr int kFadingShare = 3;
// GrabCut's clustering draws from OpenCV's thread RNG: a fixed start makes one picture always
// give the same cut-out, whatever was cut out before it.
constexpr uint64_t kRandomSeed = 0x12345678;

// The fewest pixels a seed must hold: a subject's, and as many as GrabCut has clusters.
double leastSeed(double minPixels) { return std::max(double(kClusters), minPixels); }

// How far each pixel stands out from the picture's edge.
cv::Mat standOut(const cv::Mat& bgr) {
  cv::Mat unit, lab;
  bgr.convertTo(unit, CV_32F, 1.0 / 255);
  cv::cvtColor(unit, lab, cv::COLOR_BGR2Lab);
  std::vector<cv::Mat> channels;
  cv::split(lab, channels);
  cv::Mat sum = cv::Mat::zeros(bgr.size(), CV_32F);
  for (const cv::Mat& channel : channels) sum += barrierDistance(channel);
  return sum;
}

// 255 where the part a pixel belongs to (its label in `labels`, 0 for none) is chosen, in one
// pass however many parts there are.
cv::Mat chosenParts(const cv::Mat& labels, const std::vector<bool>& chosen) {
  cv::Mat out = cv::Mat::zeros(labels.size(), CV_8U);
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    uint8_t* row = out.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (label[x] > 0 && chosen[size_t(label[x])]) row[x] = 255;
  }
  return out;
}

// The parts of `found` of at least `minPixels` pixels.
cv::Mat largeParts(const cv::Mat& found, double minPixels) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(found, labels, stats, centroids, 8, CV_32S);
  std::vector<bool> large(size_t(count), false);
  for (int i = 1; i < count; ++i) large[size_t(i)] = stats.at<int>(i, cv::CC_STAT_AREA) >= minPixels;
  return chosenParts(labels, large);
}

// The convex hull of each subject's seed: its parts grouped by nearness, and each group as
// large as a subject. A subject part whose colour is the ground's (a red shirt on red petals)
// stands out too little to seed, but it lies between parts that do (head, arms, legs).
cv::Mat subjectHulls(const cv::Mat& seed, double minPixels) {
  const cv::Mat parts = largeParts(seed, kPartShare * minPixels);
  const int gap = std::max(1, int(kPartGap * std::max(seed.cols, seed.rows)));
  cv::Mat near, groups;
  cv::dilate(parts, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * gap + 1, 2 * gap + 1)));
  const int count = cv::connectedComponents(near, groups, 8, CV_32S);
  cv::Mat hulls = cv::Mat::zeros(seed.size(), CV_8U);
  for (int i = 1; i < count; ++i) {
    std::vector<cv::Point> points, hull;
    cv::findNonZero(parts & (groups == i), points);
    if (double(points.size()) < minPixels) continue;
    cv::convexHull(points, hull);
    cv::fillConvexPoly(hulls, hull, cv::Scalar(255));
  }
  return hulls;
}

// Of what stands out but is out of focus (`blurred`), the parts that fade into the open ground
// (`open`: what no outline encloses) along more than a third as much of their outline as borders
// what is in focus. The smooth face of a sharp-edged subject, a shaded ball's say, borders its
// outline's focus all round but for a gap or two; where its shadow side does not stand out, the
// outline encloses that side too, so it is not open ground.
cv::Mat blurredGround(const cv::Mat& blurred, const cv::Mat& focus, const cv::Mat& open) {
  cv::Mat labels, inner, nearFocus, nearOpen;
  const int count = cv::connectedComponents(blurred, labels, 8, CV_32S);
  const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
  cv::erode(blurred, inner, square, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::dilate(focus, nearFocus, square);
  cv::dilate(open, nearOpen, square);
  std::vector<int> sharp(size_t(count), 0), fading(size_t(count), 0);
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    const uint8_t* in = inner.ptr<uint8_t>(y);
    const uint8_t* byFocus = nearFocus.ptr<uint8_t>(y);
    const uint8_t* byOpen = nearOpen.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (label[x] > 0 && !in[x]) {
        sharp[size_t(label[x])] += byFocus[x] ? 1 : 0;
        fading[size_t(label[x])] += byOpen[x] ? 1 : 0;
      }
  }
  std::vector<bool> fades(size_t(count), false);
  for (int i = 1; i < count; ++i) fades[size_t(i)] = fading[size_t(i)] * kFadingShare > sharp[size_t(i)];
  return chosenParts(labels, fades);
}

}  // namespace

cv::Mat subjectMask(const cv::Mat& bgr, double minPixels) {
  const cv::Mat distance = standOut(bgr);
  cv::Mat scaled, seed;
  cv::normalize(distance, scaled, 0, 255, cv::NORM_MINMAX, CV_8U);
  const double threshold = cv::threshold(scaled, seed, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const int seedPixels = cv::countNonZero(seed);
  if (seedPixels < leastSeed(minPixels) || cv::mean(distance, seed)[0] < kMinContrast) return {};

  // Only what is in focus seeds, so that blurred ground which stands out (a bright flower behind
  // the subject) seeds nothing, nor lies in a subject's hull where the subject reaches over it;
  // unless too little of the seed is in focus to hold a subject, as in a picture soft all over.
  cv::Mat focus = inFocus(bgr);
  cv::Mat focused = largeParts(seed & focus, kPartShare * minPixels);
  if (cv::countNonZero(focused) < leastSeed(minPixels)) {
    focused = seed;
    focus.setTo(255);
  }
  const cv::Mat ground = blurredGround(seed & ~focus, focus, reachedFromBorder(seed | focus));
  seed = focused;
  const cv::Mat hulls = subjectHulls(seed, minPixels) & ~ground;
  cv::Mat mask(bgr.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
  mask.setTo(cv::GC_PR_FGD, seed | hulls);
  mask.setTo(cv::GC_BGD, (scaled < threshold * kGroundShare) & ~hulls);
  cv::rectangle(mask, cv::Rect(0, 0, mask.cols, mask.rows), cv::Scalar(cv::GC_BGD), 1);
  cv::Mat groundModel, subjectModel;
  cv::theRNG().state = kRandomSeed;
  cv::grabCut(bgr, mask, cv::Rect(), groundModel, subjectModel, kIterations, cv::GC_INIT_WITH_MASK);

  cv::Mat kept = largeParts((mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD), minPixels);
  return cv::countNonZero(kept) == 0 ? cv::Mat() : kept;
}

}  // namespace vd::platform
