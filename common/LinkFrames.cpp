/*
 * Writes and parses length-prefixed link frames. The reader appends each piece to one buffer, cuts
 * complete frames off its front and leaves the remainder for the next call.
 */
#include "common/LinkFrames.h"

#include "common/Numbers.h"

namespace vd {

std::string frameLink(std::string_view link) {
  return formatInt(int64_t(link.size())) + ":" + std::string(link) + ",";
}

std::vector<std::string> LinkFrameReader::feed(std::string_view bytes) {
  std::vector<std::string> links;
  if (failed_) return links;
  buffer_.append(bytes);
  for (;;) {
    auto colon = buffer_.find(':');
    std::string_view digits = std::string_view(buffer_).substr(0, colon);
    for (char c : digits)
      if (c < '0' || c > '9') failed_ = true;
    constexpr size_t kMaxDigits = 5;  // kMaxLinkBytes has five
    // Checked even before the colon arrives, so a sixth digit fails at once instead of letting the
    // buffer grow.
    if (digits.size() > kMaxDigits || (colon != std::string::npos && digits.empty()) ||
        (digits.size() > 1 && digits[0] == '0'))
      failed_ = true;
    if (failed_ || colon == std::string::npos) break;
    auto length = parseUnsigned(digits);
    if (!length || *length > kMaxLinkBytes) {
      failed_ = true;
      break;
    }
    size_t end = colon + 1 + *length;
    // For "5:hello," colon is 1 and end is 7, so the frame needs eight buffered bytes.
    if (buffer_.size() <= end) break;
    if (buffer_[end] != ',') {
      failed_ = true;
      break;
    }
    links.push_back(buffer_.substr(colon + 1, *length));
    buffer_.erase(0, end + 1);
  }
  if (failed_) buffer_.clear();
  return links;
}

}  // namespace vd
