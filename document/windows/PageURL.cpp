#include "document/windows/PageURL.h"

#include "common/Clock.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "document/base/Edition.h"

#include <chrono>

namespace vd::files {

std::string pageURL(const Settings& s, const std::string& page, const std::string& query,
                    int64_t seconds) {
  const Edition& e = Edition::of(s.KORVEL);
  std::string base = e.ownPages ? "http://127.0.0.1:" + formatInt(s.PORT) + "/web/"
                                : "http://127.0.0.1:" + formatInt(s.COMPANION_PORT) + "/";
  std::vector<std::string> parts;
  for (std::string part : {query, std::string(e.pageQuery)})
    if (!part.empty()) parts.push_back(part);
  parts.push_back("v=" + formatInt(seconds));
  return base + page + "?" + join(parts, "&");
}

std::string pageURL(const std::string& page, const std::string& query) {
  auto since = Clock::current().wallNow().time_since_epoch();
  return pageURL(settings(), page, query,
                 std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace vd::files
