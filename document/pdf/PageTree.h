// The pages of a document in order, read from its page tree without recursion.
//
// The tree is outside input: its depth, the nodes visited and the pages listed are bounded (see
// PdfLimits.h). A node met a second time (a loop, or a /Kids entry shared by two parents) is
// passed over, so a tree that names its nodes again and again costs its distinct nodes once. A page
// named many times is listed each time, without a copy, up to the page limit. One page is found
// without a list when the tree's counts are to be trusted.
#pragma once

#include "document/pdf/PdfObject.h"

#include <optional>
#include <vector>

namespace vd::files {

// The pages under `root` (the catalog's /Pages), at most `maxPages`; nothing when the tree is
// deeper than the limit, which makes the document damaged. A node with /Kids is an inner node,
// any other dictionary a page; entries that are no dictionary are skipped.
std::optional<std::vector<PdfObject>> listPages(const PdfObject& root, size_t maxPages);

// The pages under `root` as its nodes count them (/Count), at most `maxPages`, and page `number`
// (from 1) found by those counts: only the nodes on the way to it and the kids before it are read,
// never the rest of the tree. A null page when `number` is beyond the count. Nothing when a node
// on the way has no usable count or the counts do not lead to a page; the pages are then listed.
struct CountedPage {
  size_t pages = 0;
  PdfObject page;
};
std::optional<CountedPage> countedPage(const PdfObject& root, size_t number, size_t maxPages);

}  // namespace vd::files
