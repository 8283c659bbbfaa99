// The system clipboard, as items by type: each item is the bytes of one representation of what
// was copied, under a MIME type ("text/plain;charset=utf-8", "image/png") or another target name.
//
// setItems makes this program the clipboard's owner with every item at once; reading asks the
// owner for one type. The change count moves whenever the clipboard gets a new owner or new
// items, this program's own setItems included (at once), so a program can tell whether what it
// put there is still there.
//
// The GTK host uses the X CLIPBOARD selection: the items are served from this process while it
// owns the selection and are gone when it quits (there is no clipboard manager here to keep
// them). Reading waits for the owner's answer, running the main loop meanwhile, so other events
// may be dispatched before it returns. Another program's copies move the change count only when
// the X server has the XFIXES extension. The headless host keeps the items in memory. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vd::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with `items` (type -> bytes); an empty map clears it.
  virtual void setItems(const std::map<std::string, std::string>& items) = 0;
  // The bytes of the item of `type`; nothing when the clipboard holds no such item.
  virtual std::optional<std::string> item(const std::string& type) = 0;
  virtual uint64_t changeCount() const = 0;
};

}  // namespace vd::platform
