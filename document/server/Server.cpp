/*
 * Turns the bytes of each connection into a request and decides where its answer is made: inside
 * feed, or in a closure handed back to run on the pool. The constructor only sets up the listener,
 * and start binds the port. A port that cannot be taken ends the program through listenerFailed.
 */
#include "document/server/Server.h"

#include "common/EndWait.h"
#include "common/Numbers.h"
#include "common/StartFailure.h"
#include "document/base/Application.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"

#include <algorithm>

namespace vd::files {

namespace {

// Receives take at most this much at a time; the buffer limit bounds the total.
constexpr size_t kReceiveBytes = 4 * 1024 * 1024;

void listenerFailed(const std::string& description) {
  const std::string port = formatInt(settings().PORT);
  log("Port " + port + " not available (" + description + ") - quitting.");
  startFailed("cannot serve on 127.0.0.1:" + port + " (" + description + "): another program holds the port, " +
              "or a copy of this program runs under another user. Quit it and start again.");
  terminateApplication();
}

// One connection's request, framed as it arrives and answered by the route table.
class Framing final : public Framer {
 public:
  // Twice the file size leaves room for base64, which grows by a third: 83886080 bytes become
  // 111848108, under the limit of 167772160.
  explicit Framing(uint64_t largestFile) : reader_(2 * largestFile, largestFile) {}

  FrameStep feed(std::string_view bytes) override {
    switch (reader_.feed(bytes)) {
      case Server::Request::Reader::State::waiting:
        return FrameStep::more();
      case Server::Request::Reader::State::ready:
      {
        Server::Request request = reader_.take();
        if (Server::immediate(request)) return FrameStep::answered(Server::answer(request));
        // Taken before the closure is queued and copied into it, so a save still waiting for a
        // pool thread already holds off the end.
        EndWait::Hold hold = Server::mustFinish(request) ? EndWait::process().hold() : EndWait::Hold();
        return FrameStep::ready([request = std::move(request), hold] { return Server::answer(request); });
      }
      case Server::Request::Reader::State::refused:
        return FrameStep::answered({Server::reply(reader_.status(), {{"ok", false}, {"msg", "bad request"}}, std::nullopt), {}, {}});
      case Server::Request::Reader::State::tooMuch:
        break;
    }
    return FrameStep::drop();
  }

 private:
  Server::Request::Reader reader_;
};

}  // namespace

Server::Server() {
  LoopbackServer::Options options;
  options.poolLabel = "dravo.files.http";
  options.maxReceive = kReceiveBytes;
  options.stall = settings().idle.stall;
  options.answers = answers_;
  LoopbackServer::Handlers handlers;
  // A negative MAX_BYTES counts as 0; cast unclamped, -1 would become the largest uint64_t.
  handlers.framer = [] { return std::make_unique<Framing>(uint64_t(std::max<int64_t>(settings().MAX_BYTES, 0))); };
  handlers.failed = listenerFailed;
  net_ = std::make_unique<LoopbackServer>(std::move(options), std::move(handlers));
}

std::optional<std::string> Server::start() {
  auto failure = net_->listen(settings().PORT);
  if (!failure) return std::nullopt;
  // Only this case reaches the caller. After listenerFailed the result is empty too, so an empty
  // result does not prove that the port is bound.
  if (!failure->created) return failure->error;
  listenerFailed(failure->error);
  return std::nullopt;
}

}  // namespace vd::files
