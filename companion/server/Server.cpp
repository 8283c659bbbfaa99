#include "companion/server/Server.h"

#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/Idle.h"
#include "companion/Log.h"
#include "companion/Settings.h"

#include <atomic>

namespace vd::companion {

namespace fs = std::filesystem;

namespace {

std::atomic<Server*> gShared{nullptr};

// Receives take what has arrived, at most this much at a time.
constexpr size_t kMaxReceive = 65536;

fs::path resolvedFolder(const fs::path& web) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(web, ec), ec);
  return ec ? fs::absolute(web, ec).lexically_normal() : resolved;
}

}  // namespace

// One connection's framing: the whole of what has arrived is framed again after every receive.
class Server::Framing final : public Framer {
 public:
  explicit Framing(Server& server) : server_(server) {}

  FrameStep feed(std::string_view bytes) override {
    received_.append(bytes);
    // Until the body is complete nothing can change: the head is framed again only then.
    if (received_.size() < needed_) return FrameStep::more();
    Request::Parse parse = Request::parse(received_);
    needed_ = parse.needed;
    switch (parse.kind) {
      case Request::Parse::Kind::ready: {
        const AnsweredOn on = answeredOn(parse.request);
        auto respond = [&server = server_, request = std::move(parse.request)] {
          return wire(server.answer(request));
        };
        switch (on) {
          case AnsweredOn::network:
            return FrameStep::answered(respond());
          case AnsweredOn::main:
            return FrameStep::readyOn(MainQueue::async, std::move(respond));
          case AnsweredOn::pool:
            return FrameStep::ready(std::move(respond));
        }
        break;
      }
      case Request::Parse::Kind::bad:
        return FrameStep::answered(wire(json(parse.status, {{"ok", false}, {"msg", "Bad request."}})));
      case Request::Parse::Kind::partial:
        break;
    }
    if (parse.expectContinue && !sentContinue_) {
      sentContinue_ = true;
      return FrameStep::interim("HTTP/1.1 100 Continue\r\n\r\n");
    }
    return FrameStep::more();
  }

 private:
  Server& server_;
  std::string received_;
  size_t needed_ = 0;
  bool sentContinue_ = false;
};

Server::Server(const fs::path& web) : Server(web, Timing{}) {}

Server::Server(const fs::path& web, Timing timing, GaveUp gaveUp)
    : web_(resolvedFolder(web)), timing_(timing), gaveUp_(std::move(gaveUp)) {
  LoopbackServer::Options options;
  options.poolLabel = "dravo.work";
  options.maxReceive = kMaxReceive;
  options.deadline = timing_.deadline;
  options.drain = timing_.drain;
  options.stall = timing_.stall;
  // Every answer holds the idle quit off until its last byte has left, however long a route takes
  // or a client reads, but not past a stall of its client.
  options.answers = Idle::answers();
  LoopbackServer::Handlers handlers;
  handlers.framer = [this] { return std::make_unique<Framing>(*this); };
  handlers.failed = [this](const std::string& error) { failed(error); };
  net_ = std::make_unique<LoopbackServer>(std::move(options), std::move(handlers));
  gShared = this;
  net_->post([this] { start(); });
}

Server::~Server() {
  Server* self = this;
  gShared.compare_exchange_strong(self, nullptr);
  // The network thread may be starting the listener through net_: it ends before net_ goes.
  net_->stop();
  net_.reset();
}

Server* Server::shared() { return gShared; }

void Server::start() {
  uint16_t port = settings().PORT;
  if (auto failure = net_->listen(port)) {
    failed(failure->error);
    return;
  }
  ready(port);
}

void Server::ready(uint16_t port) {
  attempts_ = 0;
  log("Side panel server ready on port " + formatInt(port) + ".");
}

void Server::failed(const std::string& error) {
  log("Server stopped: " + error);
  retry();
}

void Server::retry() {
  if (++attempts_ > timing_.maxRetries) {
    const std::string sentence = "Gave up starting the server: another program is using port " +
                                 formatInt(settings().PORT) + ". Quit it (or restart the Mac) and open Velk Dravo again.";
    log(sentence);
    if (gaveUp_) gaveUp_(sentence);
    return;
  }
  net_->postAfter(timing_.retryDelay, [this] { start(); });
}

Server::Reply Server::answer(const Request& request) {
  try {
    if (auto refused = refusal(request, settings().PORT)) return std::move(*refused);
    if (startsWith(request.path, "/api/")) return api(request);
    // A page in the folder wins over the built-in one, so the folder is looked at first.
    Reply page = file(web_, request.path);
    if (page.code == 404)
      if (auto builtIn = placeholder(web_, request.path)) return std::move(*builtIn);
    return page;
  } catch (const std::exception& e) {
    log("Could not answer " + oneLine(request.method + " " + request.path, 200) + ": " + e.what());
  } catch (...) {
    log("Could not answer " + oneLine(request.method + " " + request.path, 200) + ".");
  }
  return {500, "text/plain; charset=utf-8", "Internal error"};
}

Server::AnsweredOn Server::answeredOn(const Request& request) {
  if (!startsWith(request.path, "/api/")) return AnsweredOn::network;
  if (request.method != "GET") return AnsweredOn::pool;
  if (request.path == "/api/ping" || request.path == "/api/pending" || request.path == "/api/slide.png")
    return AnsweredOn::network;
  // The layer's state is the main thread's: read there behind the tasks queued before this
  // request, or at once when there are none, which reads the same.
  if (request.path == "/api/state") return MainQueue::caughtUp() ? AnsweredOn::network : AnsweredOn::main;
  return AnsweredOn::pool;
}

WireAnswer Server::wire(Reply reply) {
  std::string bytes = head(reply);
  return {std::move(bytes), std::move(reply.body), std::move(reply.file)};
}

}  // namespace vd::companion
