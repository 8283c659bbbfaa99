// The SVG elements a page writes, in drawing order, kept as one text in blocks.
//
// A page may write millions of small elements. Held as a string each, they would cost their
// allocations as much as their text (and more under the sanitizers); here they cost their bytes.
// A long element (a path of a million segments) becomes a block of its own without a copy. The
// blocks grow up to a size that the allocator maps on its own, so the blocks given back while the
// page's SVG is put together return their memory at once and the text is not held twice.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class SvgElements {
 public:
  // `separator` goes between two elements.
  explicit SvgElements(std::string_view separator = "") : separator_(separator) {}

  // Appends an element; what it adds to size() is its own size and one separator.
  void add(std::string element);

  size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Bytes of text: the elements and the separators between them.
  uint64_t size() const { return size_; }
  // Where the text of the next element added will begin.
  uint64_t nextStart() const { return count_ == 0 ? 0 : size_ + separator_.size(); }

  // Appends the text to `to`, each of `insertions` (an offset in the text, and what goes there)
  // in its place, and leaves this list empty. Each block is given back once it is copied.
  void moveInto(std::string& to, const std::map<uint64_t, std::string>& insertions = {});

 private:
  // Appends bytes to the last block, starting blocks as they fill.
  void write(std::string_view bytes);

  std::string separator_;
  std::vector<std::string> blocks_;
  size_t count_ = 0;
  uint64_t size_ = 0;
};

}  // namespace vd::files
