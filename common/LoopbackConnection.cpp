#include "common/LoopbackNet.h"

#include <array>

namespace vd {

// The bytes of one answer, kept alive until they are written.
struct LoopbackServer::Connection::Sending {
  WireAnswer answer;
  size_t sent = 0;
  bool failed = false;

  size_t size() const { return answer.head.size() + answer.body.size(); }
  std::array<asio::const_buffer, 2> unsent() const {
    const std::string& head = answer.head;
    const std::string& body = answer.body;
    if (sent < head.size()) return {asio::buffer(head) + sent, asio::buffer(body)};
    return {asio::const_buffer(), asio::buffer(body) + (sent - head.size())};
  }
};

LoopbackServer::Connection::Connection(Net& net, asio::ip::tcp::socket socket)
    : net_(net), c_(std::move(socket)), timer_(c_.get_executor()), framer_(net.handlers.framer()) {}

void LoopbackServer::Connection::begin() {
  listed_ = net_.open.insert(net_.open.end(), this);
  asio::error_code ignored;
  // Receives take what has arrived, and writes from the answering side never block it.
  c_.non_blocking(true, ignored);
  if (net_.options.deadline) {
    timer_.expires_after(*net_.options.deadline);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
      if (!error && !self->answered_) self->cancel();
    });
  }
  receive();
}

void LoopbackServer::Connection::receive() {
  // Waiting for bytes needs no buffer; they are taken once they are there.
  c_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& error) {
    if (error) {
      self->cancel();
      return;
    }
    self->received();
  });
}

void LoopbackServer::Connection::received() {
  asio::error_code error;
  size_t count = c_.read_some(asio::buffer(net_.received), error);
  if (error == asio::error::would_block || error == asio::error::try_again) {
    receive();
    return;
  }
  // The peer ended or failed while the request is still incomplete.
  if (error) {
    cancel();
    return;
  }
  // Past the budget of unanswered bytes the oldest sending connections go, this one too when it
  // is the oldest.
  held_ += count;
  net_.buffered += count;
  while (net_.buffered > net_.options.maxBuffered && net_.closeOldestIdle()) {
  }
  if (!listed_) return;
  act(framer_->feed(std::string_view(net_.received.data(), count)));
}

void LoopbackServer::Connection::act(FrameStep step) {
  switch (step.kind) {
    case FrameStep::Kind::more:
      receive();
      return;
    case FrameStep::Kind::interim: {
      // Nothing was written on this connection before, so its send buffer takes these few
      // bytes at once and the final answer can never overtake them.
      asio::error_code error;
      size_t n = c_.write_some(asio::buffer(step.answer.head), error);
      if (error || n != step.answer.head.size())
        cancel();
      else
        receive();
      return;
    }
    case FrameStep::Kind::refuse:
      answered_ = true;
      release();
      timer_.cancel();
      framer_.reset();
      send(std::move(step.answer));
      return;
    case FrameStep::Kind::ready:
      answered_ = true;
      release();
      timer_.cancel();
      framer_.reset();
      net_.pool.async([self = shared_from_this(), respond = std::move(step.respond)] { self->send(respond()); });
      return;
    case FrameStep::Kind::drop:
      cancel();
      return;
  }
}

void LoopbackServer::Connection::send(WireAnswer answer) {
  auto sending = std::make_shared<Sending>();
  sending->answer = std::move(answer);
  // Small answers leave in this one call, on the answering side; the network thread gets the rest.
  asio::error_code error;
  sending->sent = c_.send(sending->unsent(), 0, error);
  if (error && error != asio::error::would_block && error != asio::error::try_again) sending->failed = true;
  if (!sending->failed && sending->sent == sending->size()) c_.shutdown(asio::socket_base::shutdown_send, error);
  asio::post(c_.get_executor(), [self = shared_from_this(), sending] { self->finish(sending); });
}

void LoopbackServer::Connection::finish(const std::shared_ptr<Sending>& sending) {
  if (sending->failed) {
    cancel();
    return;
  }
  if (sending->sent < sending->size()) {
    asio::async_write(c_, sending->unsent(), [self = shared_from_this(), sending](const asio::error_code& error, size_t n) {
      sending->sent += n;
      if (error) sending->failed = true;
      asio::error_code ignored;
      if (!error) self->c_.shutdown(asio::socket_base::shutdown_send, ignored);
      self->finish(sending);
    });
    return;
  }
  draining_ = true;
  timer_.expires_after(net_.options.drain);
  timer_.async_wait([self = shared_from_this()](const asio::error_code& expired) {
    if (!expired) self->cancel();
  });
  drain();
}

void LoopbackServer::Connection::drain() {
  c_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& waited) {
    if (waited) {
      self->cancel();
      return;
    }
    asio::error_code error;
    self->c_.read_some(asio::buffer(self->net_.received), error);
    // The end of the stream: the peer has read the answer and closed.
    if (error && error != asio::error::would_block && error != asio::error::try_again) {
      self->cancel();
      return;
    }
    self->drain();
  });
}

void LoopbackServer::Connection::release() {
  net_.buffered -= held_;
  held_ = 0;
}

void LoopbackServer::Connection::cancel() {
  asio::error_code ignored;
  timer_.cancel();
  c_.close(ignored);
  release();
  if (!listed_) return;
  net_.open.erase(*listed_);
  listed_.reset();
  net_.closed();
}

}  // namespace vd
