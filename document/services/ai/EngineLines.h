// The AI engine's output cut into events: one JSON object per line. Chunks arrive as the pipe
// delivers them; a line split over chunks becomes one event once its line feed arrives. Lines
// that are not JSON objects are dropped, and so is a line longer than kMaxLine, whose bytes are
// skipped up to its line feed instead of growing the buffer without end.
#pragma once

#include "common/Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class EngineLines {
 public:
  static constexpr size_t kMaxLine = 1 << 20;
  // The events completed by this chunk, in order.
  std::vector<Json> feed(std::string_view chunk);

 private:
  std::string buf_;
  bool skipping_ = false;  // inside a line that grew too long
};

}  // namespace vd::files
