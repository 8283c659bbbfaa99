/*
 * Performs one blocking HTTP exchange by turning a call record into libcurl options, with the
 * libcurl functions taken from the table that network() returns. The answer's bytes gather in a
 * local buffer through a write callback and are moved into the result once the transfer has
 * succeeded. Handle and header list are made for one exchange and freed on each way out. A missing
 * table, a failed transfer and a response without a status all come back as nothing.
 */
#include "document/bridge/CompanionHttp.h"

#include "document/base/NetworkModule.h"

#include <memory>

namespace vd::files {

namespace {

struct Received {
  std::string body;
  int64_t limit = 0;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  size_t n = size * count;
  // Counts the bytes received, so it needs no announced length. With a limit of 1048576, a body of
  // 1048000 plus a chunk of 1000 stops here; exactly 1048576 passes.
  if (int64_t(received->body.size() + n) > received->limit) return 0;  // aborts the transfer
  received->body.append(data, n);
  return n;
}

long millis(double seconds) { return long(seconds * 1000); }

}  // namespace

std::optional<CompanionAnswer> exchange(const CompanionCall& call) {
  const NetworkCalls* calls = network();
  if (!calls) return std::nullopt;
  const NetworkCalls& api = *calls;
  std::unique_ptr<CURL, void (*)(CURL*)> handle(api.easy_init(), api.easy_cleanup);
  if (!handle) return std::nullopt;
  CURL* c = handle.get();

  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, api.slist_free_all);
  auto add = [&](const std::string& line) {
    if (curl_slist* grown = api.slist_append(headers.get(), line.c_str())) {
      // curl_slist_append returns the head of the same list, so ownership is released before
      // reset; resetting directly would free the list just extended. On failure the old list stays
      // as it was.
      headers.release();
      headers.reset(grown);
    }
  };
  for (const auto& line : call.headers) add(line);
  add("Expect:");  // an empty value stops curl from adding the header itself

  Received received{{}, call.maxAnswerBytes};
  api.easy_setopt(c, CURLOPT_URL, call.url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(c, CURLOPT_NOPROXY, "*");
  // Keeps curl from using signals for its timeouts, which would not suit a process with several
  // threads.
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, millis(call.connectSeconds));
  api.easy_setopt(c, CURLOPT_TIMEOUT_MS, millis(call.totalSeconds));
  if (call.idleSeconds) {
    api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(*call.idleSeconds));
  }
  api.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(call.maxAnswerBytes));
  api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &received);
  if (call.body) {
    // curl does not copy these bytes: call.body must stay unchanged until easy_perform returns.
    // The explicit size lets the body contain NUL bytes.
    api.easy_setopt(c, CURLOPT_POSTFIELDS, call.body->data());
    api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call.body->size()));
  }
  // HEAD needs NOBODY, or curl would wait for a body. Otherwise curl picks POST with a body and
  // GET without, and only a different method, such as DELETE, is set by name.
  if (call.method == "HEAD") api.easy_setopt(c, CURLOPT_NOBODY, 1L);
  else if (call.method != (call.body ? "POST" : "GET")) api.easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());

  if (api.easy_perform(c) != CURLE_OK) return std::nullopt;
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0) return std::nullopt;
  CompanionAnswer answer;
  answer.status = int(status);
  answer.body = std::move(received.body);
  char* type = nullptr;
  // The string belongs to the curl handle, so it is copied before the handle is freed.
  if (api.easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) answer.contentType = type;
  return answer;
}

}  // namespace vd::files
