// Frames arbitrary bytes as a request to either program's server, whole and cut into pieces: the
// framing never crashes, a refusal is one of the statuses the servers use and no body passes
// its limit.
#include "companion/server/Request.h"
#include "document/server/Server.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void companion(std::string_view bytes, size_t piece) {
  using vd::companion::Request;
  Request::Parse whole = Request::parse(bytes);
  if (whole.kind == Request::Parse::Kind::bad && whole.status != 400 && whole.status != 411 &&
      whole.status != 413 && whole.status != 414 && whole.status != 431)
    __builtin_trap();
  if (whole.kind == Request::Parse::Kind::ready && whole.request.body.size() > Request::maxBody) __builtin_trap();
  // The prefixes a connection would frame on its way to the whole, until one is framed or
  // refused as the server stops there; at most 64 receives, as a server's are large.
  piece = std::max(piece, bytes.size() / 64 + 1);
  for (size_t at = piece; at < bytes.size(); at += piece)
    if (Request::parse(bytes.substr(0, at)).kind != Request::Parse::Kind::partial) break;
}

void document(std::string_view bytes, size_t piece) {
  using Reader = vd::files::Server::Request::Reader;
  Reader reader(1 << 20, 1 << 16);
  Reader::State state = Reader::State::waiting;
  for (size_t at = 0; at < bytes.size() && state == Reader::State::waiting; at += piece)
    state = reader.feed(bytes.substr(at, piece));
  if (state == Reader::State::refused && reader.status() != 413 && reader.status() != 414 && reader.status() != 431)
    __builtin_trap();
  if (state == Reader::State::ready) {
    auto request = reader.take();
    (void)request.json();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into receives.
  size_t piece = size_t(data[0] % 16) + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  companion(bytes, piece);
  document(bytes, piece);
  return 0;
}
