// The address from which a document window or the start window loads its editor page.
#pragma once

#include "document/base/Settings.h"

#include <cstdint>
#include <string>

namespace vd::files {

// `page` is a file name such as "doc.html"; `query` is ready query text ("id=…") or empty.
// The pages come from the companion (port 3911) or, where the edition serves its own, from this
// program's own server under /web/ with the edition's query part. A cache-buster of the current
// seconds ends the query.
std::string pageURL(const std::string& page, const std::string& query);

// The same for given settings and seconds since 1970.
std::string pageURL(const Settings& s, const std::string& page, const std::string& query,
                    int64_t seconds);

}  // namespace vd::files
