// Which parts of a picture are in focus. A camera that holds its subject sharp blurs what lies
// before and behind it, so a bright, out-of-focus flower or light beside the subject can stand
// out from the picture's edge as much as the subject does, yet is ground. An edge is sharp when
// blurring it a little more lowers its gradient clearly (a blurred edge hardly changes); a pixel
// is in focus when a sharp edge lies near it or sharp edges enclose it, so the smooth inside of
// a sharp-edged subject counts as well as its outline and texture.
#pragma once

#include <opencv2/core.hpp>

namespace vd::platform {

// 255 where `bgr` (CV_8UC3) is in focus, 0 elsewhere; CV_8U of the same size.
cv::Mat inFocus(const cv::Mat& bgr);

// 255 where a fill from the picture's border reaches without crossing `walls` (CV_8U, non-zero
// where a wall stands), 0 on the walls and what they enclose.
cv::Mat reachedFromBorder(const cv::Mat& walls);

}  // namespace vd::platform
