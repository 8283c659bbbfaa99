// The message format of links forwarded from a later start of a program to its running instance:
// each link is one netstring, its byte length in decimal, ":", the bytes, ",". Pure, no I/O.
#pragma once

#include "common/Limits.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

std::string frameLink(std::string_view link);

// Reads links from a byte stream that arrives in pieces of any size.
class LinkFrameReader {
 public:
  // Takes the next bytes and hands back every link they complete, in order. After a malformed
  // frame (not a digit, no ":" or ",", a leading zero, a length above kMaxLinkBytes) the
  // reader stays failed and hands back nothing more.
  std::vector<std::string> feed(std::string_view bytes);
  bool failed() const { return failed_; }
  // True when no frame is half read.
  bool idle() const { return buffer_.empty(); }

 private:
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace vd
