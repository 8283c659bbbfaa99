// A map from names to byte strings that keeps the most recently used entries up to a total size;
// the least recently used ones leave first. Not thread-safe: the owner locks around it.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files {

class ByteCache {
 public:
  explicit ByteCache(size_t capacity) : capacity_(capacity) {}

  std::optional<std::string> get(std::string_view key) {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  // Stores `bytes` under `key`, replacing an earlier entry; bytes larger than the whole
  // capacity are not kept.
  void put(const std::string& key, std::string bytes) {
    erase(key);
    if (bytes.size() > capacity_) return;
    while (size_ + bytes.size() > capacity_) erase(order_.back().first);
    size_ += bytes.size();
    order_.emplace_front(key, std::move(bytes));
    index_.emplace(key, order_.begin());
  }

  size_t size() const { return size_; }

 private:
  void erase(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    size_ -= found->second->second.size();
    order_.erase(found->second);
    index_.erase(found);
  }

  using Entries = std::list<std::pair<std::string, std::string>>;
  size_t capacity_;
  size_t size_ = 0;
  Entries order_;  // most recently used first
  std::map<std::string, Entries::iterator, std::less<>> index_;
};

}  // namespace vd::files
