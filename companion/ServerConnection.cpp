#include "companion/ServerNet.h"

namespace vd::companion {

Server::Conn::Conn(Server& server, asio::ip::tcp::socket socket)
    : server_(server), c_(std::move(socket)), timer_(c_.get_executor()) {}

void Server::Conn::begin() {
  asio::error_code ignored;
  // Receives go through a readiness wait and a non-blocking read into the shared scratch buffer.
  c_.non_blocking(true, ignored);
  timer_.expires_after(server_.timing_.deadline);
  timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (!error && !self->answered_) self->cancel();
  });
  receive();
}

void Server::Conn::receive() {
  c_.async_wait(asio::socket_base::wait_read,
                [self = shared_from_this()](const asio::error_code& error) { self->received(error); });
}

void Server::Conn::received(const asio::error_code& waitError) {
  if (waitError) {
    cancel();
    return;
  }
  auto& scratch = server_.net_->scratch;
  asio::error_code error;
  size_t n = c_.read_some(asio::buffer(scratch), error);
  if (error == asio::error::would_block || error == asio::error::try_again) {
    receive();
    return;
  }
  // The peer ended or failed while the request is still incomplete: no answer.
  if (error) {
    cancel();
    return;
  }
  buf_.append(scratch.data(), n);

  Request::Parse parse = Request::parse(buf_);
  switch (parse.kind) {
    case Request::Parse::Kind::ready: {
      answered_ = true;
      timer_.cancel();
      buf_ = {};
      server_.net_->work.async([&server = server_, self = shared_from_this(), request = std::move(parse.request)] {
        server.respond(self, request);
      });
      return;
    }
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
  // Nothing was written on this connection before, so its send buffer has room for these few
  // bytes and the write completes at once; the final answer can never overtake it.
  asio::error_code error;
  size_t n = c_.write_some(asio::buffer(kContinue), error);
  if (error || n != kContinue.size()) cancel();
}

void Server::Conn::send(Reply reply) {
  auto top = std::make_shared<std::string>(head(reply));
  auto body = std::make_shared<std::string>(std::move(reply.body));
  std::array<asio::const_buffer, 2> bytes{asio::buffer(*top), asio::buffer(*body)};
  asio::async_write(c_, bytes, [self = shared_from_this(), top, body](const asio::error_code& error, size_t) {
    if (error) {
      self->cancel();
      return;
    }
    asio::error_code ignored;
    self->c_.shutdown(asio::socket_base::shutdown_send, ignored);
    self->timer_.expires_after(self->server_.timing_.drain);
    self->timer_.async_wait([self](const asio::error_code& expired) {
      if (!expired) self->cancel();
    });
    self->drain();
  });
}

void Server::Conn::drain() {
  c_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& waitError) {
    if (waitError) return;  // closed by the drain limit
    asio::error_code error;
    self->c_.read_some(asio::buffer(self->server_.net_->scratch), error);
    if (error && error != asio::error::would_block && error != asio::error::try_again) {
      self->cancel();  // the peer has read the answer and closed: done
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
