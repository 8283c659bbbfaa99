// The document program's HTTP server on 127.0.0.1:PORT for its pages.
//
// One request per connection: the bytes are framed into a Server::Request as they arrive, the
// request is answered by Server::answer and the connection is closed once the answer is out. A
// request past the limits of server/Limits.h is refused with 431, 414 or 413 as soon as that shows.
// Connections are received on one network thread (LoopbackServer) and hold no thread while they
// wait. Answers that never wait (page files, sent from their descriptor as the client reads, the
// ping, preflights) are given there at once; other complete requests are answered on the growing
// pool "dravo.files.http", so they are answered in parallel and a route may block its thread for
// as long as it needs. There is no
// time-out for a request still arriving; a client that sends more than twice MAX_BYTES without
// completing a request is cut off. Every answer counts in answers() until its last byte has left
// or its client is gone: the idle rule waits for it. A client that takes no byte of its answer for
// a minute (settings().idle.stall) counts as gone.
#pragma once

#include "common/InFlight.h"
#include "common/Json.h"
#include "common/LoopbackServer.h"
#include "common/Queues.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files {

class Server {
 public:
  // A parsed request; its fields never change after framing.
  struct Request {
    std::string method;  // as sent, case kept
    std::string path;    // percent-decoded; "/" when the target is not a URL reference
    std::map<std::string, std::string> query;    // decoded; a later item replaces an earlier one
    std::map<std::string, std::string> headers;  // names lower-cased (not trimmed), values trimmed
    std::string body;                            // exactly Content-Length bytes

    // The request in the bytes received so far; nothing while it is incomplete or its request
    // line has fewer than two words (the connection then keeps waiting).
    static std::optional<Request> frame(std::string_view received);
    class Reader;

    // The body as a JSON object; an empty object when it is empty, not JSON or another shape.
    Json json() const;
    std::optional<std::string> header(const std::string& lowerName) const;
  };

  Server();

  // Binds 127.0.0.1:PORT and starts accepting on the network thread. Gives the error's
  // description when no listener can be made at all. When the port cannot be taken (now or
  // later) the server logs it and asks the application to terminate.
  std::optional<std::string> start();

  // The answer to one request: a page file under /web/ or a font file under /font/, each open
  // to be sent from its descriptor, else handle()'s.
  static WireAnswer answer(const Request& request);
  // The complete answer to one request that is not for a page or font file (the route table).
  static std::string handle(const Request& request);
  // Whether the answer is made at once, without waiting on anything (page files, the ping,
  // preflights), so the network thread can give it.
  static bool immediate(const Request& request);
  // Whether the program must not end before the request is answered: a save, whose bytes exist
  // nowhere else (common/EndWait).
  static bool mustFinish(const Request& request);

  // A JSON answer; with an `origin` in ORIGINS it carries the cross-origin headers.
  static std::string reply(int status, const Json& body, const std::optional<std::string>& origin);
  // The same with a body that is already JSON text.
  static std::string replyText(int status, std::string_view body, const std::optional<std::string>& origin);

  DispatchQueue& queue() { return net_->pool(); }
  // The answers under way and the end of the last one.
  const InFlight& answers() const { return *answers_; }

 private:
  std::shared_ptr<InFlight> answers_ = std::make_shared<InFlight>();
  std::unique_ptr<LoopbackServer> net_;
};

// Frames one connection's request as its bytes arrive. The end of the head is looked for only
// in bytes not searched before, the head is read once, and after it only the body grows, so the
// work for one connection stays linear in what it receives, however the bytes are cut up.
class Server::Request::Reader {
 public:
  enum class State {
    waiting,  // no whole request yet (or never one: a request line of fewer than two words)
    ready,    // take() gives the request
    tooMuch,  // more than the limit arrived without a whole request
    refused,  // past one of limits:: (server/Limits.h): refuse with status()
  };

  // `limit` bounds the bytes taken in all; `largestFile` (MAX_BYTES) sets the body limit of the
  // routes that take a file.
  explicit Reader(uint64_t limit = std::numeric_limits<uint64_t>::max(), uint64_t largestFile = 83886080)
      : limit_(limit), largestFile_(largestFile) {}

  // Takes the bytes that arrived next; bytes after a whole request are ignored.
  State feed(std::string_view bytes);
  // The request, once the state is ready.
  Request take() { return std::move(*request_); }
  // The status of a refusal: 431 (head), 414 (request line) or 413 (body).
  int status() const { return status_; }

  // Heads read and bytes searched for the end of a head so far; for tests and diagnostics.
  int headReads() const { return headReads_; }
  uint64_t searched() const { return searched_; }

 private:
  State refuse(int status);

  const uint64_t limit_;
  const uint64_t largestFile_;
  uint64_t received_ = 0;
  int status_ = 0;
  bool lineChecked_ = false;          // the request line was seen to end within its limit
  State state_ = State::waiting;
  std::string bytes_;                 // the head while it arrives, then the body
  std::optional<Request> request_;    // once the head is read
  uint64_t length_ = 0;               // the body's Content-Length
  bool unanswerable_ = false;         // the head was read and can never make a request
  int headReads_ = 0;
  uint64_t searched_ = 0;
};

}  // namespace vd::files
