// libcurl lives in a module loaded on the first transfer: the library and the dozen it links cost
// every start of the program (a one-page --convert among them) more time than most pages, and
// most starts make no transfer. These are the calls the program makes, libcurl's own functions;
// the module knows nothing else of the program.
#pragma once

#include <curl/curl.h>

namespace vd::files {

inline constexpr const char* kCurlModule = "vd_curl.so";
inline constexpr const char* kCurlEntry = "vd_curl_calls";

struct CurlCalls {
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
};

using CurlEntry = const CurlCalls* (*)();

// libcurl's calls, the module loaded and libcurl initialised on the first call; null when the
// module cannot be loaded, and then no transfer can be made. Any thread.
const CurlCalls* curl();

}  // namespace vd::files
