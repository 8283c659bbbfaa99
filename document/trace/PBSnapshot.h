// A copy of the general pasteboard, taken before the picture trace lets PowerPoint copy onto
// it and written back afterwards. It holds every type of every item for which the pasteboard
// gave data (an item without any becomes an empty one) and the change count at the time.
//
// restore() writes the copy back only when the pasteboard changed since the copy was taken:
// when nothing moved, what is there is still the user's, including types that gave no data and
// would be lost by writing the copy. Main thread only.
#pragma once

#include "platform/Pasteboard.h"

#include <cstdint>
#include <vector>

namespace vd::files {

struct PBSnapshot {
  std::vector<platform::Pasteboard::Item> items;
  int64_t changeCount = 0;

  // A copy of the installed pasteboard (platform::services()), or of `board`.
  static PBSnapshot take();
  static PBSnapshot take(platform::Pasteboard& board);
  void restore() const;
  void restore(platform::Pasteboard& board) const;
};

}  // namespace vd::files
