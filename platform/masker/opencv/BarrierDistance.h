// How far each pixel of one channel stands apart from the picture's edge: its minimum barrier
// distance, the least spread (highest value less lowest) met on any path from the edge to it.
// Every path into a subject crosses the subject's outline, so a subject that differs from its
// ground gets a high distance all over, however it is shaded inside, while ground that joins
// the edge, however it varies in the large, stays low. Computed by raster scans that each relax
// every pixel from two neighbours, which comes close to the exact distance after three.
#pragma once

#include <opencv2/core.hpp>

namespace vd::platform {

// `channel` is CV_32F; the result is CV_32F of the same size, 0 on the outermost pixels.
cv::Mat barrierDistance(const cv::Mat& channel);

}  // namespace vd::platform
