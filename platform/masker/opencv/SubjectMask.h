// Where the subjects of a picture lie. The parts of the picture that stand out from its edge
// (their minimum barrier distance, summed over the Lab channels, above Otsu's threshold) and are
// in focus (platform/masker/opencv/FocusMap.h) seed GrabCut as probable subject, and so does the
// convex hull of each group of nearby parts, so that a subject's part of the ground's colour,
// lying between parts that stand out, is not lost; but what stands out while out of focus and
// fades into the ground (a bright, blurred flower behind and between two subjects) is left out of
// the hulls. What stands out least outside those hulls is sure ground, and so are the outermost
// pixels. GrabCut then follows the subjects' colours out to their outlines. Every part of its
// foreground that is large enough is kept, so that several subjects are all kept. One picture
// always gives the same mask.
#pragma once

#include <opencv2/core.hpp>

namespace vd::platform {

// The mean distance (Lab units, summed over the channels) by which the seed must stand out from
// the edge. A plain picture, a gradient or a texture with nothing in front of it stays well below.
inline constexpr double kMinContrast = 25.0;

// 255 where a subject lies, 0 elsewhere (CV_8U, the size of `bgr`); empty when no subject
// covering at least `minPixels` pixels stands out. `bgr` is CV_8UC3.
cv::Mat subjectMask(const cv::Mat& bgr, double minPixels);

}  // namespace vd::platform
