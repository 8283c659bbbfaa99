/*
 * Splits the engine's output at line feeds, keeping an unfinished line, or the fact that it is
 * being skipped, from one call to the next.
 */
#include "document/services/ai/EngineLines.h"

namespace vd::files {

std::vector<Json> EngineLines::feed(std::string_view chunk) {
  std::vector<Json> events;
  while (!chunk.empty()) {
    size_t end = chunk.find('\n');
    // Without a line feed, end is npos and the piece is the whole rest.
    std::string_view piece = chunk.substr(0, end);
    if (!skipping_) {
      if (buf_.size() + piece.size() > kMaxLine) {
        buf_.clear();
        skipping_ = true;
      } else {
        buf_.append(piece);
      }
    }
    if (end == std::string_view::npos) break;
    if (!skipping_)
      if (auto event = parseJsonObject(buf_)) events.push_back(std::move(*event));
    buf_.clear();
    skipping_ = false;
    chunk.remove_prefix(end + 1);
  }
  return events;
}

}  // namespace vd::files
