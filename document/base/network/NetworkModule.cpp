// The network module (document/base/NetworkModule.h): libcurl's and libcrypto's calls, libcurl
// initialised once as the module loads.
#include "document/base/NetworkModule.h"

namespace vd::files {
namespace {

constexpr NetworkCalls kCalls{curl_easy_init,      curl_easy_setopt,   curl_easy_perform,  curl_easy_getinfo,
                              curl_easy_cleanup,   curl_easy_strerror, curl_slist_append,  curl_slist_free_all,
                              curl_url,            curl_url_set,       curl_url_get,       curl_url_cleanup,
                              curl_free,           EVP_MD_CTX_new,     EVP_MD_CTX_free,    EVP_sha256,
                              EVP_DigestInit_ex,   EVP_DigestUpdate,   EVP_DigestFinal_ex};

}  // namespace
}  // namespace vd::files

extern "C" __attribute__((visibility("default"))) const vd::files::NetworkCalls* vd_network_calls() {
  // The entry runs once, under the caller's once_flag, before any transfer.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return &vd::files::kCalls;
}
