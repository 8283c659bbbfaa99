#include "document/pdf/SvgElements.h"

#include <algorithm>
#include <utility>

namespace vd::files {
namespace {

constexpr size_t kFirstBlock = size_t{16} << 10;
// The C library maps an allocation of this size on its own whatever it has freed before, and
// unmaps it when it is freed.
constexpr size_t kLargestBlock = size_t{32} << 20;
// An element this long is kept as the string it came in.
constexpr size_t kOwnBlock = size_t{1} << 20;

}  // namespace

void SvgElements::add(std::string element) {
  if (count_ > 0) {
    write(separator_);
    size_ += separator_.size();
  }
  size_ += element.size();
  ++count_;
  if (element.size() >= kOwnBlock) blocks_.push_back(std::move(element));
  else write(element);
}

void SvgElements::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      size_t next = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().capacity(), kLargestBlock);
      blocks_.emplace_back().reserve(next);
    }
    std::string& block = blocks_.back();
    size_t n = std::min(bytes.size(), block.capacity() - block.size());
    block.append(bytes.data(), n);
    bytes.remove_prefix(n);
  }
}

void SvgElements::moveInto(std::string& to, const std::map<uint64_t, std::string>& insertions) {
  auto next = insertions.begin();
  uint64_t at = 0;  // the offset of the block's first byte
  for (std::string& block : blocks_) {
    size_t from = 0;
    for (; next != insertions.end() && next->first < at + block.size(); ++next) {
      size_t cut = size_t(next->first - at);
      to.append(block, from, cut - from);
      to += next->second;
      from = cut;
    }
    to.append(block, from);
    at += block.size();
    std::string().swap(block);
  }
  for (; next != insertions.end(); ++next) to += next->second;
  blocks_.clear();
  count_ = 0;
  size_ = 0;
}

}  // namespace vd::files
