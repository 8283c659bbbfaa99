/*
 * Hands a request on to the companion over loopback and brings its answer back. forwardCall()
 * checks the request and builds the call without sending anything; forward() then makes sure that
 * the companion answers, starting it only for requests that place a drawing, and makes the
 * exchange. Failures on the way become ordinary JSON answers.
 */
#include "document/bridge/Bridge.h"

#include "common/Marker.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "document/bridge/CompanionWait.h"
#include "document/bridge/Front.h"
#include "document/bridge/MainApp.h"

namespace vd::files::Bridge {

namespace {

// Failures travel with status 200, so the caller must read "ok" and "msg" to notice them.
Forwarded message(const std::string& text) {
  return {200, dumpJson({{"ok", false}, {"msg", text}}), "application/json"};
}

// RFC 9110 token characters.
bool isToken(std::string_view text) {
  // An empty method would pass the loop below, so it is refused first.
  if (text.empty()) return false;
  for (unsigned char c : text) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(char(c)) == std::string_view::npos) return false;
  }
  return true;
}

// The explicit length 3 keeps the NUL in the set; without it the view would end before that byte.
bool hasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

// Every byte but the unreserved ones (and "/" where `slash`) as %XX.
std::string encode(std::string_view text, bool slash) {
  // With `slash`, "a b/c" becomes "a%20b/c"; without it, "a%20b%2Fc". A "%" becomes "%25", so text
  // that is already encoded would be encoded twice.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~' || (slash && c == '/');
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool hasDotSegment(const std::string& path) {
  // Only whole segments count: "/a/../b" is caught, "/a/..b" is not. encode() leaves dots and
  // slashes as they are, so such a segment would otherwise reach the URL.
  for (const auto& segment : split(path, '/'))
    if (segment == "." || segment == "..") return true;
  return false;
}

}  // namespace

// These are the requests for which forward() waits for a companion that is not answering yet.
bool isPlacing(const std::string& path) { return path == "/api/insert" || startsWith(path, "/api/slide"); }

std::optional<CompanionCall> forwardCall(const Settings& s, const Server::Request& request) {
  const bool post = request.method == "POST";
  auto type = request.header("content-type");
  if (!isToken(request.method) || !startsWith(request.path, "/") || hasLineBreakOrNul(request.path) ||
      hasDotSegment(request.path) || (post && type && hasLineBreakOrNul(*type)))
    return std::nullopt;
  CompanionCall call;
  call.method = request.method;
  call.url = "http://127.0.0.1:" + formatInt(s.COMPANION_PORT) + encode(request.path, true);
  std::vector<std::string> items;
  // Names and values are encoded without the slash exception, so a "&" or "=" inside one cannot be
  // taken for a separator.
  for (const auto& [name, value] : request.query) items.push_back(encode(name, false) + "=" + encode(value, false));
  if (!items.empty()) call.url += "?" + join(items, "&");
  call.headers = {std::string(kMarkerHeader) + ": " + std::string(kMarkerValue)};
  // Only a POST passes on its body and content type; with another method both are dropped, which
  // is why the type is checked for POST alone.
  if (post) {
    call.body = request.body;
    call.headers.push_back("Content-Type: " + type.value_or("application/json"));
  }
  call.connectSeconds = 90;
  call.idleSeconds = 90;
  call.totalSeconds = 95;
  call.maxAnswerBytes = s.MAX_BYTES;
  return call;
}

Forwarded forward(const Server::Request& request) {
  auto call = forwardCall(settings(), request);
  // Refused before the companion is looked for, so a malformed request never starts it.
  if (!call) return message("bad request");
  if (!MainApp::answers()) {
    if (!isPlacing(request.path)) return message("Velk Dravo for PowerPoint is not running.");
    // PowerPoint is asked about before the wait, so without it the user gets the hint at once and
    // no companion is started.
    if (!Front::running())
      return message("Place on Slide puts the drawing on PowerPoint's current slide - open PowerPoint with a presentation first.");
    auto readiness = CompanionWait::shared().ready();
    if (!readiness.answers) return message("Velk Dravo for PowerPoint did not start: " + readiness.problem);
  }
  auto answer = exchange(*call);
  if (!answer) return message("Velk Dravo did not answer.");
  std::string type = answer->contentType ? *answer->contentType : "application/json";
  // The type is the companion's text and goes into this server's answer, so bytes that could end a
  // header line are taken out.
  std::erase_if(type, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return {answer->status, std::move(answer->body), type};
}

// This build reports no PowerPoint installation, whatever Front::running() says.
bool powerPointInstalled() { return false; }

}  // namespace vd::files::Bridge
