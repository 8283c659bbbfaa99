#include "companion/server/ServerNet.h"

#include <algorithm>

namespace vd::companion {

namespace {

// Receives take what has arrived, at most this much at a time.
constexpr size_t kMaxReceive = 65536;
constexpr size_t kMinReceive = 4096;

}  // namespace

// The bytes of one answer, kept alive until they are written.
struct Server::Conn::Answer {
  std::string head;
  std::string body;
  size_t sent = 0;
  bool failed = false;

  size_t size() const { return head.size() + body.size(); }
  std::array<asio::const_buffer, 2> unsent() const {
    if (sent < head.size()) return {asio::buffer(head) + sent, asio::buffer(body)};
    return {asio::const_buffer(), asio::buffer(body) + (sent - head.size())};
  }
};

Server::Conn::Conn(Server& server, asio::ip::tcp::socket socket)
    : server_(server), c_(std::move(socket)), timer_(c_.get_executor()) {}

void Server::Conn::begin() {
  asio::error_code ignored;
  // Writes from the answering side must never block it.
  c_.non_blocking(true, ignored);
  timer_.expires_after(server_.timing_.deadline);
  timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (!error && !self->answered_) self->cancel();
  });
  receive();
}

void Server::Conn::receive() {
  size_t have = buf_.size();
  size_t room = std::clamp(have, kMinReceive, kMaxReceive);
  buf_.resize(have + room);
  c_.async_read_some(asio::buffer(buf_.data() + have, room),
                     [self = shared_from_this(), have](const asio::error_code& error, size_t count) {
                       self->buf_.resize(have + count);
                       self->received(error, count);
                     });
}

void Server::Conn::received(const asio::error_code& error, size_t) {
  // The peer ended or failed while the request is still incomplete, or the deadline passed.
  if (error) {
    cancel();
    return;
  }
  Request::Parse parse = Request::parse(buf_);
  switch (parse.kind) {
    case Request::Parse::Kind::ready:
      answered_ = true;
      timer_.cancel();
      buf_ = {};
      server_.net_->work.async([&server = server_, self = shared_from_this(), request = std::move(parse.request)] {
        server.respond(self, request);
      });
      return;
    case Request::Parse::Kind::bad:
      answered_ = true;
      timer_.cancel();
      send(json(parse.status, {{"ok", false}, {"msg", "Bad request."}}));
      return;
    case Request::Parse::Kind::partial:
      if (parse.expectContinue && !sentContinue_) sendContinue();
      if (c_.is_open()) receive();
      return;
  }
}

void Server::Conn::sendContinue() {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  sentContinue_ = true;
  // Nothing was written on this connection before, so its send buffer takes these few bytes at
  // once and the final answer can never overtake them.
  asio::error_code error;
  size_t n = c_.write_some(asio::buffer(kContinue), error);
  if (error || n != kContinue.size()) cancel();
}

void Server::Conn::send(Reply reply) {
  auto answer = std::make_shared<Answer>();
  answer->head = head(reply);
  answer->body = std::move(reply.body);
  // Small answers leave in this one call, on the answering side; the net thread gets the rest.
  asio::error_code error;
  answer->sent = c_.send(answer->unsent(), 0, error);
  if (error && error != asio::error::would_block && error != asio::error::try_again) answer->failed = true;
  if (!answer->failed && answer->sent == answer->size()) c_.shutdown(asio::socket_base::shutdown_send, error);
  asio::post(c_.get_executor(), [self = shared_from_this(), answer] { self->finish(answer); });
}

void Server::Conn::finish(const std::shared_ptr<Answer>& answer) {
  if (answer->failed) {
    cancel();
    return;
  }
  if (answer->sent < answer->size()) {
    asio::async_write(c_, answer->unsent(), [self = shared_from_this(), answer](const asio::error_code& error, size_t n) {
      answer->sent += n;
      if (error) answer->failed = true;
      asio::error_code ignored;
      if (!error) self->c_.shutdown(asio::socket_base::shutdown_send, ignored);
      self->finish(answer);
    });
    return;
  }
  timer_.expires_after(server_.timing_.drain);
  timer_.async_wait([self = shared_from_this()](const asio::error_code& expired) {
    if (!expired) self->cancel();
  });
  buf_.resize(kMinReceive);
  drain();
}

void Server::Conn::drain() {
  c_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](const asio::error_code& error, size_t) {
    // The end of the stream: the peer has read the answer and closed.
    if (error) {
      self->cancel();
      return;
    }
    self->drain();
  });
}

void Server::Conn::cancel() {
  asio::error_code ignored;
  timer_.cancel();
  c_.close(ignored);
}

}  // namespace vd::companion
