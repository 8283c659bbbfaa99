/*
 * Runs one libcurl transfer and turns what its callbacks saw into an outcome. The callbacks share
 * a Context on transfer()'s stack: onHeader() collects the fields of the current answer, onBody()
 * has decide() accept or refuse it before the first byte is written, and onProgress() watches for
 * a stop or a stall. A callback ends the transfer through its return value and leaves the reason
 * in the Context, which transfer() reads afterwards. The file descriptor is written and truncated
 * here, but closing it is left to the caller.
 */
#include "common/Clock.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "document/base/NetworkModule.h"
#include "document/services/models/PacksTransfer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vd::files::Packs {

namespace {

// A transfer that receives nothing for this long has stalled.
constexpr double kStallSeconds = 60;

struct Context {
  const TransferRequest* request = nullptr;
  const std::function<void(int64_t)>* progress = nullptr;
  const std::function<bool()>* stop = nullptr;
  // The answer now arriving (a redirect starts a new one).
  int code = 0;
  std::string contentRange, etag, lastModified;
  bool decided = false;
  bool refused = false;
  bool oversize = false;
  int writeError = 0;
  bool stopped = false;
  bool stalled = false;
  // Bytes of the file so far, the resumed part included. It counts only chunks written in full, so
  // after a failed write the file may be longer; the next resume cuts it back to this.
  int64_t size = 0;
  std::string validator;
  // No real size is -1, so the first onProgress() call reports the starting size and starts the
  // stall clock.
  int64_t lastSeen = -1;
  Clock::TimePoint lastChange;
};

std::string trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r' || text[b - 1] == '\n')) --b;
  return std::string(text.substr(a, b - a));
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Context*>(user);
  std::string_view line(data, size * count);
  if (startsWith(line, "HTTP/")) {
    // A redirect's ETag or Last-Modified must not end up as the validator of the file that
    // follows.
    c->code = 0;
    c->contentRange.clear();
    c->etag.clear();
    c->lastModified.clear();
    auto parts = trimmed(line);
    auto space = parts.find(' ');
    if (space != std::string::npos) {
      if (auto code = parseInt(parts.substr(space + 1, 3))) c->code = int(*code);
    }
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name = lowerASCII(line.substr(0, colon));
  std::string value = trimmed(line.substr(colon + 1));
  if (name == "content-range") c->contentRange = value;
  else if (name == "etag") c->etag = value;
  else if (name == "last-modified") c->lastModified = value;
  return size * count;
}

// "bytes A-B/N" answering our range exactly: A at our offset, to the last byte of the whole file.
bool answersRange(const std::string& range, int64_t offset, int64_t expected) {
  if (!startsWith(range, "bytes ")) return false;
  std::string rest = range.substr(6);
  auto dash = rest.find('-'), slash = rest.find('/');
  if (dash == std::string::npos || slash == std::string::npos || slash < dash) return false;
  auto first = parseInt(rest.substr(0, dash));
  auto last = parseInt(rest.substr(dash + 1, slash - dash - 1));
  auto total = parseInt(rest.substr(slash + 1));
  // For offset 100 and a size of 1000 only 100-999/1000 passes; 100-499/1000 would leave the file
  // short.
  return first && last && total && *first == offset && *total == expected && *last == expected - 1;
}

std::string validatorOf(const Context& c) {
  // A weak ETag cannot vouch for byte ranges.
  if (!c.etag.empty() && !startsWith(c.etag, "W/")) return c.etag;
  return c.lastModified;
}

bool restart(Context& c) {
  if (c.size == 0) return true;
  // ftruncate() does not move the write position, so without the lseek() the new bytes would land
  // after a gap of zeros.
  if (ftruncate(c.request->fd, 0) != 0 || lseek(c.request->fd, 0, SEEK_SET) != 0) {
    c.writeError = errno;
    return false;
  }
  c.size = 0;
  return true;
}

// Takes or refuses the answer whose body begins now.
bool decide(Context& c) {
  c.decided = true;
  const TransferRequest& r = *c.request;
  if (c.code == 200) {
    c.validator = validatorOf(c);
    return restart(c);
  }
  if (c.code == 206 && r.offset > 0 && answersRange(c.contentRange, r.offset, r.expected)) {
    c.validator = validatorOf(c);
    // A partial answer may come without a validator; the one the range was asked with is then kept
    // for the next resume.
    if (c.validator.empty()) c.validator = r.validator;
    return true;
  }
  c.refused = true;
  return false;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Context*>(user);
  size_t n = size * count;
  // decide() comes first because a 200 may set the size back to 0, which the limit below depends
  // on. Returning 0 for a chunk makes libcurl end the transfer.
  if (!c->decided && !decide(*c)) return 0;
  if (int64_t(n) > c->request->expected - c->size) {
    c->oversize = true;
    return 0;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(c->request->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      c->writeError = w < 0 ? errno : EIO;
      return 0;
    }
    done += size_t(w);
  }
  c->size += int64_t(n);
  return n;
}

// libcurl calls this about once a second even when no data moves, which is what lets a stop or a
// stall be noticed; a non-zero result aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* c = static_cast<Context*>(user);
  if ((*c->stop)()) {
    c->stopped = true;
    return 1;
  }
  auto now = Clock::current().now();
  if (c->size != c->lastSeen) {
    c->lastSeen = c->size;
    c->lastChange = now;
    if (*c->progress) (*c->progress)(c->size);
  } else if (toSeconds(now - c->lastChange) >= kStallSeconds) {
    c->stalled = true;
    return 1;
  }
  return 0;
}

// The downloader adds another sentence after this one, so the text has to end in a full stop.
std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

bool webAddress(const std::string& url) {
  const NetworkCalls* calls = network();
  if (!calls) return false;
  const NetworkCalls& api = *calls;
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(api.url(), api.url_cleanup);
  // Without flags libcurl refuses an address that names no scheme instead of guessing one.
  if (!parsed || api.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = api.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            api.url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  if (ok) {
    std::string s = lowerASCII(scheme);
    ok = s == "http" || s == "https";
  }
  // libcurl allocated these strings, so its own free has to release them; one never filled in is
  // still null, which is harmless to free.
  api.free(scheme);
  api.free(host);
  return ok;
}

TransferOutcome transfer(const TransferRequest& request, const std::function<void(int64_t)>& progress,
                         const std::function<bool()>& stop) {
  TransferOutcome out;
  // `kind` starts as failed and the offset counts as written, so a failure during set-up still
  // lets the downloader keep its partial bytes.
  out.written = request.offset;
  const NetworkCalls* calls = network();
  if (!calls) {
    out.description = "The transfer could not be set up.";
    return out;
  }
  const NetworkCalls& api = *calls;
  if (!webAddress(request.url)) {
    out.kind = TransferOutcome::badAddress;
    return out;
  }
  std::unique_ptr<CURL, void (*)(CURL*)> handle(api.easy_init(), api.easy_cleanup);
  if (!handle) {
    out.description = "The transfer could not be set up.";
    return out;
  }
  Context c;
  c.request = &request;
  c.progress = &progress;
  c.stop = &stop;
  c.size = request.offset;
  c.lastChange = Clock::current().now();

  curl_slist* headers = nullptr;
  if (request.offset > 0) {
    headers = api.slist_append(headers, ("Range: bytes=" + formatInt(request.offset) + "-").c_str());
    // If-Range asks for the rest only if the file is unchanged; otherwise the server sends it
    // whole with a 200, and decide() starts over.
    if (!request.validator.empty()) headers = api.slist_append(headers, ("If-Range: " + request.validator).c_str());
  }
  char errors[CURL_ERROR_SIZE] = {0};
  CURL* h = handle.get();
  api.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  api.easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  api.easy_setopt(h, CURLOPT_USERAGENT, "Velk Dravo");
  api.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  api.easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  api.easy_setopt(h, CURLOPT_HEADERDATA, &c);
  api.easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  api.easy_setopt(h, CURLOPT_WRITEDATA, &c);
  api.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  api.easy_setopt(h, CURLOPT_XFERINFODATA, &c);
  api.easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
  CURLcode rc = api.easy_perform(h);
  api.slist_free_all(headers);

  if (rc == CURLE_OK && !c.decided) {
    // An answer without a body.
    long code = 0;
    api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    c.code = int(code);
    decide(c);
  }
  out.written = c.size;
  out.validator = c.validator;
  out.status = c.code;
  // The callbacks' flags come before `rc`, which for an aborted transfer says only that a callback
  // ended it. `complete` does not promise the expected size: a shorter body can end here too, and
  // the downloader's digest check catches it.
  if (c.stopped) out.kind = TransferOutcome::stopped;
  else if (c.oversize) out.kind = TransferOutcome::oversize;
  else if (c.refused) out.kind = TransferOutcome::refused;
  else if (c.writeError) out.description = sentence(std::strerror(c.writeError));
  else if (c.stalled) out.description = "The maker's site sent nothing for a minute.";
  else if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT) out.kind = TransferOutcome::badAddress;
  else if (rc != CURLE_OK) out.description = sentence(*errors ? errors : api.easy_strerror(rc));
  else out.kind = TransferOutcome::complete;
  return out;
}

}  // namespace vd::files::Packs
