#include "document/bridge/CompanionHttp.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vd::files {

namespace {

struct Received {
  std::string body;
  int64_t limit = 0;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  size_t n = size * count;
  if (int64_t(received->body.size() + n) > received->limit) return 0;  // aborts the transfer
  received->body.append(data, n);
  return n;
}

long millis(double seconds) { return long(seconds * 1000); }

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::optional<CompanionAnswer> exchange(const CompanionCall& call) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::nullopt;
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
      headers.release();
      headers.reset(grown);
    }
  };
  for (const auto& line : call.headers) add(line);
  add("Expect:");  // an empty value stops curl from adding the header itself

  Received received{{}, call.maxAnswerBytes};
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, millis(call.connectSeconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, millis(call.totalSeconds));
  if (call.idleSeconds) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(*call.idleSeconds));
  }
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(call.maxAnswerBytes));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
  if (call.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call.body->size()));
  }
  if (call.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  else if (call.method != (call.body ? "POST" : "GET")) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());

  if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0) return std::nullopt;
  CompanionAnswer answer;
  answer.status = int(status);
  answer.body = std::move(received.body);
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) answer.contentType = type;
  return answer;
}

}  // namespace vd::files
