#include "document/PageURL.h"

#include "common/Clock.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <chrono>

namespace vd::files {

std::string pageURL(const Settings& s, const std::string& page, const std::string& query,
                    int64_t seconds) {
  std::string base = s.KORVEL ? "http://127.0.0.1:" + formatInt(s.PORT) + "/web/"
                              : "http://127.0.0.1:" + formatInt(s.COMPANION_PORT) + "/";
  std::vector<std::string> parts;
  if (!query.empty()) parts.push_back(query);
  if (s.KORVEL) parts.push_back("korvel=1");
  parts.push_back("v=" + formatInt(seconds));
  return base + page + "?" + join(parts, "&");
}

std::string pageURL(const std::string& page, const std::string& query) {
  auto since = Clock::current().wallNow().time_since_epoch();
  return pageURL(settings(), page, query,
                 std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace vd::files
