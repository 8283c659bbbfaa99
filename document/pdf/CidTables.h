// The Unicode text of the CIDs of Adobe's CJK character collections. The data is generated at
// build time (document/pdf/gen/cid_tables.py) from Adobe's CID-to-UCS2 CMaps; `cidText` in
// CidCollections.h reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vd::files::cid {

// CIDs first to first + count - 1, sorted and apart. A run's characters count up from `value`; a
// block's are the collection's `codes` from index `value` on.
struct CidSpan {
  uint16_t first;
  uint16_t count;
  uint32_t value : 31;
  uint32_t block : 1;
};

// A CID whose text is more than one character.
struct CidText {
  uint16_t cid;
  const char* text;  // UTF-8
};

struct CidTable {
  const CidSpan* spans;
  size_t spanCount;
  const char32_t* codes;
  const CidText* texts;  // sorted by CID
  size_t textCount;
};

extern const CidTable kAdobeGB1;
extern const CidTable kAdobeCNS1;
extern const CidTable kAdobeJapan1;
extern const CidTable kAdobeKorea1;

}  // namespace vd::files::cid
