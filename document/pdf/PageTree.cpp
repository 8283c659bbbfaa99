#include "document/pdf/PageTree.h"

#include "document/pdf/PdfLimits.h"

#include <algorithm>
#include <set>

namespace vd::files {

std::optional<std::vector<PdfObject>> listPages(const PdfObject& root, size_t maxPages) {
  struct Level {
    PdfObject kids;
    size_t count;
    size_t next = 0;
  };
  std::vector<PdfObject> pages;
  std::vector<Level> levels;
  std::set<int64_t> seen;
  size_t visited = 0;

  // An inner node opens a level; a page is listed. False when the tree is too deep.
  auto enter = [&](const PdfObject& node) {
    if (!node.isDictionary()) return true;
    PdfObject kids = node.get("Kids");
    if (!kids.isArray()) {
      pages.push_back(node);
      return true;
    }
    if (auto id = node.identity(); id && !seen.insert(*id).second) return true;
    if (levels.size() >= size_t(kMaxPageTreeDepth)) return false;
    levels.push_back({kids, kids.size()});
    return true;
  };

  if (!enter(root)) return std::nullopt;
  while (!levels.empty() && pages.size() < maxPages && visited < kMaxPageTreeNodes) {
    Level& level = levels.back();
    if (level.next >= level.count) {
      levels.pop_back();
      continue;
    }
    PdfObject kid = level.kids.at(level.next++);
    ++visited;
    if (!enter(kid)) return std::nullopt;
  }
  return pages;
}

namespace {

// The pages a kid of a node holds by its own word: a page one, a node its /Count, and what is no
// dictionary none (listing passes over it); nothing for a node without a usable count.
std::optional<uint64_t> pagesOf(const PdfObject& kid) {
  if (!kid.isDictionary()) return 0;
  if (!kid.get("Kids").isArray()) return 1;
  auto count = kid.get("Count").integer();
  if (!count || *count < 0) return std::nullopt;
  return uint64_t(*count);
}

}  // namespace

std::optional<CountedPage> countedPage(const PdfObject& root, size_t number, size_t maxPages) {
  PdfObject kids = root.get("Kids");
  if (!kids.isArray()) return std::nullopt;
  CountedPage found;
  size_t visited = 0;
  for (size_t i = 0, n = kids.size(); i < n && found.pages < maxPages; ++i) {
    if (++visited > kMaxPageTreeNodes) return std::nullopt;
    auto held = pagesOf(kids.at(i));
    if (!held) return std::nullopt;
    found.pages += size_t(std::min<uint64_t>(*held, maxPages - found.pages));
  }
  if (number < 1 || number > found.pages) return found;

  uint64_t left = number;  // the page's place among the pages under `node`
  PdfObject node = root;
  for (int level = 0; level < kMaxPageTreeDepth; ++level) {
    kids = node.get("Kids");
    bool descended = false;
    for (size_t i = 0, n = kids.size(); i < n && !descended; ++i) {
      if (++visited > kMaxPageTreeNodes) return std::nullopt;
      PdfObject kid = kids.at(i);
      auto held = pagesOf(kid);
      if (!held) return std::nullopt;
      if (left > *held) {
        left -= *held;
      } else if (!kid.get("Kids").isArray()) {
        found.page = kid;
        return found;
      } else {
        node = kid;
        descended = true;
      }
    }
    if (!descended) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vd::files
