// The general pasteboard as macOS has it: a list of items, each holding its data under one or
// more type identifiers ("public.png", "com.adobe.pdf", PowerPoint's own drawing format). The
// picture trace saves it, lets PowerPoint copy a shape onto it, reads what PowerPoint left there
// and puts the user's items back.
//
// On Linux no program puts these types anywhere (the X clipboard, which holds one item of MIME
// types, is platform/ui/Clipboard.h): AbsentPasteboard is always empty, its change count never
// moves and writing to it keeps nothing. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vd::platform {

class Pasteboard {
 public:
  // One item: (type, data) pairs in the item's own type order.
  using Item = std::vector<std::pair<std::string, std::string>>;

  virtual ~Pasteboard() = default;
  // Moves whenever the contents change, this program's own writes included.
  virtual int64_t changeCount() = 0;
  virtual size_t itemCount() = 0;
  // The types item `index` offers, in its own order.
  virtual std::vector<std::string> types(size_t index) = 0;
  // The data of item `index` for `type`; nothing when the item gives none.
  virtual std::optional<std::string> data(size_t index, const std::string& type) = 0;
  // Empties the pasteboard.
  virtual void clearContents() = 0;
  // Adds the items, in order, in one step.
  virtual void writeItems(const std::vector<Item>& items) = 0;

  // The data for `type` of the first item that offers the type.
  std::optional<std::string> data(const std::string& type);
};

class AbsentPasteboard final : public Pasteboard {
 public:
  int64_t changeCount() override { return 0; }
  size_t itemCount() override { return 0; }
  std::vector<std::string> types(size_t) override { return {}; }
  std::optional<std::string> data(size_t, const std::string&) override { return std::nullopt; }
  void clearContents() override {}
  void writeItems(const std::vector<Item>&) override {}
};

}  // namespace vd::platform
