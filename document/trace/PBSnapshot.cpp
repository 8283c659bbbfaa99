/*
 * Copies a pasteboard into memory and writes it back, with the overloads without an argument
 * passing on the installed pasteboard.
 */
#include "document/trace/PBSnapshot.h"

#include "platform/Services.h"

namespace vd::files {

PBSnapshot PBSnapshot::take() { return take(*platform::services().pasteboard); }

PBSnapshot PBSnapshot::take(platform::Pasteboard& board) {
  PBSnapshot snapshot;
  // Read before the items, so a change during the copying still makes restore() write.
  snapshot.changeCount = board.changeCount();
  for (size_t i = 0, n = board.itemCount(); i < n; ++i) {
    platform::Pasteboard::Item item;
    for (const auto& type : board.types(i))
      if (auto data = board.data(i, type)) item.emplace_back(type, std::move(*data));
    snapshot.items.push_back(std::move(item));
  }
  return snapshot;
}

void PBSnapshot::restore() const { restore(*platform::services().pasteboard); }

void PBSnapshot::restore(platform::Pasteboard& board) const {
  if (board.changeCount() == changeCount) return;
  board.clearContents();
  // A snapshot without items leaves the pasteboard cleared.
  if (!items.empty()) board.writeItems(items);
}

}  // namespace vd::files
