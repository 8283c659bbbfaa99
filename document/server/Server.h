// The document program's HTTP server on 127.0.0.1:PORT for its pages.
//
// One request per connection: the bytes are read until a whole request has arrived, framed into
// a Server::Request, answered by Server::handle and the connection is closed. Everything runs on
// the concurrent queue "dravo.files.http", so requests are answered in parallel and a route may
// block its own thread for as long as it needs. There is no time-out for slow clients; a client
// that sends more than twice MAX_BYTES without completing a request is cut off.
#pragma once

#include "common/Json.h"
#include "common/Queues.h"

#include <cstdint>
#include <functional>
#include <map>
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

    // The body as a JSON object; an empty object when it is empty, not JSON or another shape.
    Json json() const;
    std::optional<std::string> header(const std::string& lowerName) const;
  };

  using Handler = std::function<std::string(const Request&)>;

  Server();

  // Binds 127.0.0.1:PORT and starts accepting on the queue. Gives the error's description when no
  // listener can be made at all. When the port cannot be taken (now or later) the server logs it
  // and asks the application to terminate.
  std::optional<std::string> start();

  // Reads one request from a connected socket, answers it with `handle` and closes the socket;
  // closes it without an answer when more than `limit` bytes are buffered, or the peer stops
  // or fails before a request is complete.
  static void read(int connection, const Handler& handle, size_t limit);

  // The complete answer to one request (the route table).
  static std::string handle(const Request& request);

  // A JSON answer; with an `origin` in ORIGINS it carries the cross-origin headers.
  static std::string reply(int status, const Json& body, const std::optional<std::string>& origin);

  DispatchQueue& queue() { return q_; }

 private:
  void accept(int listener);

  ConcurrentQueue q_{"dravo.files.http"};
};

}  // namespace vd::files
