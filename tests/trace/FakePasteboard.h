// A pasteboard in memory whose items may offer types that give no data, as a real one's can.
#pragma once

#include "platform/Pasteboard.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vd::test {

class FakePasteboard final : public platform::Pasteboard {
 public:
  // One offered type; no data means the pasteboard lists the type but gives nothing for it.
  using Offer = std::pair<std::string, std::optional<std::string>>;

  // Another program's copy: new contents and a new change count.
  void copied(std::vector<std::vector<Offer>> items) {
    items_ = std::move(items);
    ++count_;
  }
  const std::vector<std::vector<Offer>>& contents() const { return items_; }
  int writes = 0;

  int64_t changeCount() override { return count_; }
  size_t itemCount() override { return items_.size(); }
  std::vector<std::string> types(size_t index) override {
    std::vector<std::string> out;
    for (const auto& offer : items_.at(index)) out.push_back(offer.first);
    return out;
  }
  std::optional<std::string> data(size_t index, const std::string& type) override {
    for (const auto& offer : items_.at(index))
      if (offer.first == type) return offer.second;
    return std::nullopt;
  }
  void clearContents() override {
    items_.clear();
    ++count_;
  }
  void writeItems(const std::vector<Item>& items) override {
    ++writes;
    for (const auto& item : items) {
      std::vector<Offer> offers;
      for (const auto& [type, data] : item) offers.emplace_back(type, data);
      items_.push_back(std::move(offers));
    }
    ++count_;
  }
  using Pasteboard::data;

 private:
  std::vector<std::vector<Offer>> items_;
  int64_t count_ = 1;
};

}  // namespace vd::test
