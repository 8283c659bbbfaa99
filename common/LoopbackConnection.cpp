#include "common/LoopbackNet.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

namespace vd {

namespace {

// A file is sent at most this much in one turn of the network thread, so that a client that reads
// fast never holds up the others.
constexpr uint64_t kFileTurn = uint64_t(4) << 20;
// Leftovers are read at most this many times in one turn while draining.
constexpr int kDrainTurn = 16;

bool wouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

}  // namespace

// The answer being written and how far.
struct LoopbackServer::Connection::Sending {
  WireAnswer answer;
  uint64_t sent = 0;

  size_t inMemory() const { return answer.head.size() + answer.body.size(); }
  uint64_t size() const { return inMemory() + (answer.file ? answer.file->size() : 0); }
};

LoopbackServer::Connection::Connection(Net& net, asio::ip::tcp::socket socket)
    : net_(net), c_(std::move(socket)), fd_(c_.native_handle()), framer_(net.handlers.framer()) {}

// A connection dropped with its server, its answer never finished, stops counting too.
LoopbackServer::Connection::~Connection() { endAnswer(); }

void LoopbackServer::Connection::begin() {
  listed_ = net_.open.insert(net_.open.end(), this);
  if (net_.options.deadline) due_ = std::chrono::steady_clock::now() + *net_.options.deadline;
  net_.watch();
  // The request has often arrived with the connection: it is taken before waiting for it.
  received();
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
  ssize_t count = ::recv(fd_, net_.received.data(), net_.received.size(), 0);
  while (count < 0 && errno == EINTR) count = ::recv(fd_, net_.received.data(), net_.received.size(), 0);
  if (count < 0 && wouldBlock(errno)) {
    receive();
    return;
  }
  // The peer ended or failed while the request is still incomplete.
  if (count <= 0) {
    cancel();
    return;
  }
  // Past the budget of unanswered bytes the oldest sending connections go, this one too when it
  // is the oldest.
  held_ += uint64_t(count);
  net_.buffered += uint64_t(count);
  while (net_.buffered > net_.options.maxBuffered && net_.closeOldestIdle()) {
  }
  if (!listed_) return;
  act(framer_->feed(std::string_view(net_.received.data(), size_t(count))));
}

void LoopbackServer::Connection::act(FrameStep step) {
  switch (step.kind) {
    case FrameStep::Kind::more:
      receive();
      return;
    case FrameStep::Kind::interim: {
      // Nothing was written on this connection before, so its send buffer takes these few
      // bytes at once and the final answer can never overtake them.
      const std::string& bytes = step.answer.head;
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n != ssize_t(bytes.size()))
        cancel();
      else
        receive();
      return;
    }
    case FrameStep::Kind::answer:
      answered_ = true;
      beginAnswer();
      release();
      framer_.reset();
      sending_ = std::make_unique<Sending>();
      sending_->answer = std::move(step.answer);
      awaitProgress();
      holdAnswer();
      pump();
      return;
    case FrameStep::Kind::ready:
      answered_ = true;
      beginAnswer();
      release();
      due_ = std::chrono::steady_clock::time_point::max();
      framer_.reset();
      if (!step.on) {
        net_.pool.async([self = shared_from_this(), respond = std::move(step.respond)] { self->send(respond()); });
        return;
      }
      net_.answeredElsewhere.insert(shared_from_this());
      // The gate is held while answering, as the server waits for the pool's answers when it ends.
      step.on([gate = net_.gate, weak = weak_from_this(), respond = std::move(step.respond)] {
        std::lock_guard lock(gate->lock);
        if (!gate->open) return;
        if (auto self = weak.lock()) self->send(respond());
      });
      return;
    case FrameStep::Kind::drop:
      cancel();
      return;
  }
}

void LoopbackServer::Connection::send(WireAnswer answer) {
  sending_ = std::make_unique<Sending>();
  sending_->answer = std::move(answer);
  // Small answers leave in this one call, on the answering side; the network thread gets the rest.
  if (write() == Progress::failed) sending_.reset();
  asio::post(c_.get_executor(), [self = shared_from_this()] {
    self->net_.answeredElsewhere.erase(self);
    if (!self->sending_) {
      self->cancel();
      return;
    }
    self->awaitProgress();
    self->holdAnswer();
    self->pump();
  });
}

LoopbackServer::Connection::Progress LoopbackServer::Connection::write() {
  Sending& s = *sending_;
  const uint64_t size = s.size();
  uint64_t turn = 0;
  while (s.sent < size) {
    ssize_t n = 0;
    if (s.sent < s.inMemory()) {
      // Head and body in one call; a file after them joins the same segments.
      const std::string& head = s.answer.head;
      const std::string& body = s.answer.body;
      iovec parts[2];
      int count = 0;
      if (s.sent < head.size()) parts[count++] = {const_cast<char*>(head.data()) + s.sent, head.size() - s.sent};
      const size_t intoBody = s.sent > head.size() ? size_t(s.sent - head.size()) : 0;
      if (intoBody < body.size()) parts[count++] = {const_cast<char*>(body.data()) + intoBody, body.size() - intoBody};
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = size_t(count);
      n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | (s.answer.file ? MSG_MORE : 0));
    } else {
      if (turn >= kFileTurn) return Progress::more;
      off_t offset = off_t(s.sent - s.inMemory());
      n = ::sendfile(fd_, s.answer.file->fd(), &offset, size_t(std::min(size - s.sent, kFileTurn)));
      // The file shrank since it was opened: the length the head announced can never be sent.
      if (n == 0) return Progress::failed;
      if (n > 0) turn += uint64_t(n);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (wouldBlock(errno)) return Progress::blocked;
      return Progress::failed;
    }
    s.sent += uint64_t(n);
  }
  return Progress::done;
}

void LoopbackServer::Connection::pump() {
  // Closed meanwhile (to make room, or past its time): its descriptor may be another's by now.
  if (!c_.is_open()) return;
  const uint64_t before = sending_->sent;
  const Progress progress = write();
  if (sending_->sent != before) awaitProgress();
  switch (progress) {
    case Progress::done:
      releaseAnswer();
      sending_.reset();
      endAnswer();
      ::shutdown(fd_, SHUT_WR);
      draining_ = true;
      due_ = std::chrono::steady_clock::now() + net_.options.drain;
      drain();
      return;
    case Progress::blocked:
      stalled_ = true;
      c_.async_wait(asio::socket_base::wait_write, [self = shared_from_this()](const asio::error_code& error) {
        self->stalled_ = false;
        if (error)
          self->cancel();
        else
          self->pump();
      });
      return;
    case Progress::more:
      asio::post(c_.get_executor(), [self = shared_from_this()] { self->pump(); });
      return;
    case Progress::failed:
      cancel();
      return;
  }
}

void LoopbackServer::Connection::awaitProgress() {
  lastTaken_ = std::chrono::steady_clock::now();
  due_ = lastTaken_ + net_.options.stall;
}

void LoopbackServer::Connection::holdAnswer() {
  heldAnswer_ = sending_->inMemory();
  if (heldAnswer_ == 0) return;
  net_.heldAnswers += heldAnswer_;
  ++net_.holding;
  net_.trimHeldAnswers();
}

void LoopbackServer::Connection::releaseAnswer() {
  if (heldAnswer_ == 0) return;
  net_.heldAnswers -= heldAnswer_;
  --net_.holding;
  heldAnswer_ = 0;
}

void LoopbackServer::Connection::drain() {
  if (!c_.is_open()) return;
  for (int i = 0; i < kDrainTurn; ++i) {
    ssize_t n = ::recv(fd_, net_.received.data(), net_.received.size(), 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n < 0 && wouldBlock(errno)) {
      c_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& waited) {
        if (waited)
          self->cancel();
        else
          self->drain();
      });
      return;
    }
    // The end of the stream: the peer has read the answer and closed.
    cancel();
    return;
  }
  asio::post(c_.get_executor(), [self = shared_from_this()] { self->drain(); });
}

void LoopbackServer::Connection::release() {
  net_.buffered -= held_;
  held_ = 0;
}

void LoopbackServer::Connection::beginAnswer() {
  if (!net_.options.answers) return;
  net_.options.answers->began();
  counted_ = true;
}

void LoopbackServer::Connection::endAnswer() {
  if (!counted_) return;
  counted_ = false;
  net_.options.answers->ended();
}

void LoopbackServer::Connection::expire() {
  if (sending_) {
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  cancel();
}

void LoopbackServer::Connection::cancel() {
  asio::error_code ignored;
  c_.close(ignored);
  release();
  releaseAnswer();
  endAnswer();
  if (!listed_) return;
  net_.open.erase(*listed_);
  listed_.reset();
  net_.closed();
}

}  // namespace vd
