// libcurl, and OpenSSL's libcrypto that it links, live in a module loaded on the first transfer or
// digest: the libraries cost every start of the program (a one-page --convert among them) more
// time than most pages, and most starts need neither. These are the calls the program makes, the
// libraries' own functions; the module knows nothing else of the program.
#pragma once

#include <curl/curl.h>
#include <openssl/evp.h>

namespace vd::files {

inline constexpr const char* kNetworkModule = "vd_network.so";
inline constexpr const char* kNetworkEntry = "vd_network_calls";

struct NetworkCalls {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
  void (*url_cleanup)(CURLU*);
  void (*free)(void*);

  EVP_MD_CTX* (*md_ctx_new)();
  void (*md_ctx_free)(EVP_MD_CTX*);
  const EVP_MD* (*sha256)();
  int (*digest_init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
  int (*digest_update)(EVP_MD_CTX*, const void*, size_t);
  int (*digest_final)(EVP_MD_CTX*, unsigned char*, unsigned int*);
};

// The libraries' calls, the module loaded and libcurl initialised on the first call; null when
// the module cannot be loaded, and then no transfer or digest can be made. Any thread.
const NetworkCalls* network();

}  // namespace vd::files
