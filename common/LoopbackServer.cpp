#include "common/LoopbackNet.h"
#include "common/LoopbackReserve.h"
#include "common/Sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <system_error>

namespace vd {

using asio::ip::tcp;

namespace {

// Accepts at most this many waiting connections in a row, so that receives get their turn.
constexpr int kAcceptBatch = 64;
// How long a client must have taken none of an answer before the answer may be reset to keep
// the answers held within their budget.
constexpr auto kStoppedReading = std::chrono::seconds(1);

// Child processes (the browser, helpers) must not inherit the listener: they would keep the
// port taken after the program ends.
void closeOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Whether a client waits in the listener's backlog.
bool connectionWaiting(int listener) {
  pollfd waiting{listener, POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

// The connections a server may hold: its option, else the shared cap lowered so that the rest of
// the program keeps at least half of the descriptor limit, and never fewer than the spare ones.
size_t connectionCap(const LoopbackServer::Options& options) {
  if (options.maxConnections) return std::max<size_t>(*options.maxConnections, 1);
  size_t cap = kMaxConnections;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const size_t descriptors = size_t(limit.rlim_cur);
    cap = std::min({cap, descriptors / 2,
                    descriptors > kMinSpareDescriptors ? descriptors - kMinSpareDescriptors : size_t(1)});
  }
  return std::max<size_t>(cap, 1);
}

}  // namespace

LoopbackServer::Net::Net(Options o, Handlers h)
    : options(std::move(o)),
      maxConnections(connectionCap(options)),
      handlers(std::move(h)),
      received(options.maxReceive),
      pool(options.poolLabel) {}

LoopbackServer::LoopbackServer(Options options, Handlers handlers)
    : net_(std::make_unique<Net>(std::move(options), std::move(handlers))) {
  // Files are sent with sendfile(), which has no flag to keep a client that went away from
  // raising SIGPIPE.
  static std::once_flag ignorePipe;
  std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
  net_->thread = std::thread([net = net_.get()] { net->io.run(); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  net_.reset();
}

void LoopbackServer::stop() {
  {
    std::lock_guard lock(net_->gate->lock);
    net_->gate->open = false;
  }
  net_->io.stop();
  if (net_->thread.joinable()) net_->thread.join();
}

std::optional<LoopbackServer::ListenFailure> LoopbackServer::listen(uint16_t port) {
  tcp::acceptor listener(net_->io);
  asio::error_code error;
  // A listener reserved for this port (LoopbackReserve.h) is taken over instead of binding again.
  if (int reserved = takeReservedListener(port); reserved >= 0) {
    listener.assign(tcp::v4(), reserved, error);
    if (error) {
      ::close(reserved);
      return ListenFailure{true, error.message()};
    }
  } else {
    listener.open(tcp::v4(), error);
    if (error) return ListenFailure{false, error.message()};
    closeOnExec(listener.native_handle());
    listener.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) listener.bind({asio::ip::address_v4::loopback(), port}, error);
    if (!error) listener.listen(asio::socket_base::max_listen_connections, error);
    if (error) return ListenFailure{true, error.message()};
  }
  listener.non_blocking(true, error);
  if (error) return ListenFailure{true, error.message()};
  asio::post(net_->io, [net = net_.get(), listener = std::move(listener)]() mutable {
    net->listener.emplace(std::move(listener));
    net->acceptNext();
  });
  return std::nullopt;
}

void LoopbackServer::post(Task task) { asio::post(net_->io, std::move(task)); }

void LoopbackServer::postAfter(Clock::Duration delay, Task task) {
  auto timer = std::make_shared<asio::steady_timer>(net_->io, delay);
  timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
    if (!error) task();
  });
}

DispatchQueue& LoopbackServer::pool() { return net_->pool; }

void LoopbackServer::Net::acceptNext() {
  listener->async_wait(asio::socket_base::wait_read, [this](const asio::error_code& error) {
    if (error == asio::error::operation_aborted || !listener) return;
    if (error) {
      listenerFailed(error.message());
      return;
    }
    for (int i = 0; i < kAcceptBatch; ++i) {
      const bool full = open.size() >= maxConnections;
      if (full && std::none_of(open.begin(), open.end(), [](Connection* c) { return c->idle(); })) {
        acceptPaused = true;
        return;
      }
      int fd = ::accept4(listener->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        if (full) closeOldestIdle();
        tcp::socket socket(io);
        asio::error_code refused;
        socket.assign(tcp::v4(), fd, refused);
        if (refused)
          ::close(fd);
        else
          std::make_shared<Connection>(*this, std::move(socket))->begin();
        continue;
      }
      const int code = errno;
      if (code == EAGAIN || code == EWOULDBLOCK) break;
      if (concernsOneConnection(code)) continue;
      // Out of descriptors or memory for a moment: the oldest idle connection makes room, and the
      // clients wait in the backlog until then. The system reports the shortage before it looks
      // at the backlog, so an empty backlog costs no connection.
      if (shortOfResources(code)) {
        if (!connectionWaiting(listener->native_handle())) break;
        closeOldestIdle();
        shortageTimer.expires_after(options.shortageWait);
        shortageTimer.async_wait([this](const asio::error_code& cancelled) {
          if (!cancelled && listener) acceptNext();
        });
        return;
      }
      listenerFailed(std::error_code(code, std::system_category()).message());
      return;
    }
    acceptNext();
  });
}

bool LoopbackServer::Net::closeOldestIdle() {
  auto oldest = std::find_if(open.begin(), open.end(), [](Connection* c) { return c->idle(); });
  if (oldest == open.end()) return false;
  (*oldest)->cancel();
  return true;
}

void LoopbackServer::Net::trimHeldAnswers() {
  if (heldAnswers <= options.maxHeldAnswers || holding < 2) return;
  // A client that reads pauses far less than this between takes; one that has taken nothing for
  // this long has stopped reading, for now at least.
  const auto since = std::chrono::steady_clock::now() - kStoppedReading;
  std::vector<std::shared_ptr<Connection>> waiting;
  for (Connection* c : open)
    if (c->waitingSince(since)) waiting.push_back(c->shared_from_this());
  std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a->lastTaken() < b->lastTaken(); });
  for (auto& c : waiting) {
    if (heldAnswers <= options.maxHeldAnswers || holding < 2) return;
    c->expire();
  }
}

void LoopbackServer::Net::closed() {
  if (!acceptPaused || !listener) return;
  acceptPaused = false;
  acceptNext();
}

void LoopbackServer::Net::watch() {
  if (sweeping || open.empty()) return;
  sweeping = true;
  // Often enough that no connection outlives its time by more than a quarter of it.
  Clock::Duration period = std::min(options.drain, options.stall);
  if (options.deadline) period = std::min(period, *options.deadline);
  sweepTimer.expires_after(std::max<Clock::Duration>(period / 4, std::chrono::milliseconds(1)));
  sweepTimer.async_wait([this](const asio::error_code& error) {
    sweeping = false;
    if (!error) sweep();
  });
}

void LoopbackServer::Net::sweep() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<Connection>> due;
  for (Connection* c : open)
    if (c->due(now)) due.push_back(c->shared_from_this());
  for (auto& c : due) c->expire();
  trimHeldAnswers();
  watch();
}

void LoopbackServer::Net::listenerFailed(const std::string& error) {
  asio::error_code ignored;
  listener->close(ignored);
  listener.reset();
  if (handlers.failed) handlers.failed(error);
}

}  // namespace vd
