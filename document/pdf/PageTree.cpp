#include "document/pdf/PageTree.h"

#include "document/pdf/PdfLimits.h"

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

}  // namespace vd::files
