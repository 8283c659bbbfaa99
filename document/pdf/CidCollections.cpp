#include "document/pdf/CidCollections.h"

#include "common/Text.h"

#include <algorithm>

namespace vd::files {

const cid::CidTable* cidCollection(std::string_view registry, std::string_view ordering) {
  if (registry != "Adobe") return nullptr;
  if (ordering == "GB1") return &cid::kAdobeGB1;
  if (ordering == "CNS1") return &cid::kAdobeCNS1;
  if (ordering == "Japan1") return &cid::kAdobeJapan1;
  if (ordering == "Korea1") return &cid::kAdobeKorea1;
  return nullptr;
}

std::string cidText(const cid::CidTable& table, uint32_t cid) {
  std::string text;
  const cid::CidText* texts = table.texts + table.textCount;
  const cid::CidText* several =
      std::lower_bound(table.texts, texts, cid, [](const cid::CidText& t, uint32_t c) { return t.cid < c; });
  if (several != texts && several->cid == cid) return several->text;

  const cid::CidSpan* spans = table.spans + table.spanCount;
  // The last span that begins at or before the CID.
  const cid::CidSpan* span =
      std::upper_bound(table.spans, spans, cid, [](uint32_t c, const cid::CidSpan& s) { return c < s.first; });
  if (span == table.spans) return text;
  --span;
  uint32_t offset = cid - span->first;
  if (offset >= span->count) return text;
  appendUTF8(text, span->block ? table.codes[span->value + offset] : char32_t(span->value + offset));
  return text;
}

}  // namespace vd::files
