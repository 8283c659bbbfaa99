// libcurl's module (document/base/CurlModule.h): its calls, libcurl initialised once as it loads.
#include "document/base/CurlModule.h"

namespace vd::files {
namespace {

constexpr CurlCalls kCalls{curl_easy_init,     curl_easy_setopt,  curl_easy_perform, curl_easy_getinfo,
                           curl_easy_cleanup,  curl_easy_strerror, curl_slist_append, curl_slist_free_all,
                           curl_url,           curl_url_set,      curl_url_get,      curl_url_cleanup,
                           curl_free};

}  // namespace
}  // namespace vd::files

extern "C" __attribute__((visibility("default"))) const vd::files::CurlCalls* vd_curl_calls() {
  // The entry runs once, under the caller's once_flag, before any transfer.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return &vd::files::kCalls;
}
