#include "companion/server/Server.h"

#include "common/Numbers.h"
#include "common/Sockets.h"
#include "common/Text.h"
#include "companion/Log.h"
#include "companion/server/ServerNet.h"
#include "companion/Settings.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>

namespace vd::companion {

namespace fs = std::filesystem;
using asio::ip::tcp;

namespace {

std::atomic<Server*> gShared{nullptr};

fs::path resolvedFolder(const fs::path& web) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(web, ec), ec);
  return ec ? fs::absolute(web, ec).lexically_normal() : resolved;
}

// Child processes (the browser, helpers) must not inherit the listener or a connection: they
// would keep the port taken after the companion ends.
void closeOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

Server::Server(const fs::path& web) : Server(web, Timing{}) {}

Server::Server(const fs::path& web, Timing timing)
    : web_(resolvedFolder(web)), timing_(timing), net_(std::make_unique<Net>()) {
  gShared = this;
  asio::post(net_->io, [this] { start(); });
  net_->thread = std::thread([this] { net_->io.run(); });
}

Server::~Server() {
  Server* self = this;
  gShared.compare_exchange_strong(self, nullptr);
  net_->io.stop();
  net_->thread.join();
  net_.reset();
}

Server* Server::shared() { return gShared; }

void Server::start() {
  uint16_t port = settings().PORT;
  tcp::acceptor listener(net_->io);
  try {
    listener.open(tcp::v4());
    closeOnExec(listener.native_handle());
    listener.non_blocking(true);
    listener.set_option(tcp::acceptor::reuse_address(true));
    listener.bind({asio::ip::address_v4::loopback(), port});
    listener.listen(asio::socket_base::max_listen_connections);
  } catch (const asio::system_error& e) {
    failed(e.code().message());
    return;
  }
  net_->listener.emplace(std::move(listener));
  ready(port);
  acceptNext();
}

void Server::ready(uint16_t port) {
  net_->attempts = 0;
  log("Side panel server ready on port " + formatInt(port) + ".");
}

void Server::failed(const std::string& error) {
  log("Server stopped: " + error);
  if (net_->listener) {
    asio::error_code ignored;
    net_->listener->close(ignored);
    net_->listener.reset();
  }
  retry();
}

void Server::retry() {
  if (++net_->attempts > timing_.maxRetries) {
    log("Gave up starting the server: another program is using port " + formatInt(settings().PORT) +
        ". Quit it (or restart the Mac) and open Velk Dravo again.");
    return;
  }
  net_->retryTimer.expires_after(timing_.retryDelay);
  net_->retryTimer.async_wait([this](const asio::error_code& error) {
    if (!error) start();
  });
}

void Server::acceptNext() {
  net_->listener->async_wait(asio::socket_base::wait_read, [this](const asio::error_code& error) {
    if (error == asio::error::operation_aborted) return;
    if (error) {
      failed(error.message());
      return;
    }
    // Takes what is waiting, a bounded number at a time so that receives get their turn.
    for (int i = 0; i < 64; ++i) {
      int fd = ::accept4(net_->listener->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        tcp::socket socket(net_->io);
        asio::error_code refused;
        socket.assign(tcp::v4(), fd, refused);
        if (refused)
          ::close(fd);
        else
          std::make_shared<Conn>(*this, std::move(socket))->begin();
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (concernsOneConnection(errno)) continue;
      failed(std::error_code(errno, std::system_category()).message());
      return;
    }
    acceptNext();
  });
}

Server::Reply Server::answer(const Request& request) {
  try {
    if (auto refused = refusal(request, settings().PORT)) return std::move(*refused);
    if (startsWith(request.path, "/api/")) return api(request);
    return file(web_, request.path);
  } catch (const std::exception& e) {
    log("Could not answer " + oneLine(request.method + " " + request.path, 200) + ": " + e.what());
  } catch (...) {
    log("Could not answer " + oneLine(request.method + " " + request.path, 200) + ".");
  }
  return {500, "text/plain; charset=utf-8", "Internal error"};
}

void Server::respond(const std::shared_ptr<Conn>& conn, const Request& request) { send(conn, answer(request)); }

void Server::send(const std::shared_ptr<Conn>& conn, Reply reply) { conn->send(std::move(reply)); }

}  // namespace vd::companion
