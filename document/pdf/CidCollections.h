// The Unicode text of CIDs in Adobe's CJK character collections (Adobe-GB1, Adobe-CNS1,
// Adobe-Japan1, Adobe-Korea1), for CID-keyed fonts whose codes have no ToUnicode text: the
// collection fixes which character each CID draws, whatever the font.
//
// Pure lookups in tables built into the program; safe on any thread.
#pragma once

#include "document/pdf/CidTables.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vd::files {

// The collection a CIDFont's CIDSystemInfo names; null for any other.
const cid::CidTable* cidCollection(std::string_view registry, std::string_view ordering);

// The text of a CID in the collection, UTF-8; empty when the collection gives it none.
std::string cidText(const cid::CidTable& table, uint32_t cid);

}  // namespace vd::files
