#include "common/LoopbackServer.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace vd {
namespace {

using test::LoopbackClient;

// A request is one line. "drop" is dropped, a line starting with "no" is refused from the
// network thread, "?" asks for an interim answer first, anything else is echoed from the pool.
class LineFraming final : public Framer {
 public:
  explicit LineFraming(std::atomic<int>& answered) : answered_(answered) {}
  FrameStep feed(std::string_view bytes) override {
    line_.append(bytes);
    if (line_ == "?") return FrameStep::interim("wait\n");
    size_t end = line_.find('\n');
    if (end == std::string::npos) return FrameStep::more();
    std::string line = line_.substr(line_.front() == '?' ? 1 : 0, end - (line_.front() == '?' ? 1 : 0));
    if (line == "drop") return FrameStep::drop();
    if (line.rfind("no", 0) == 0) return FrameStep::refuse({"refused:", line});
    return FrameStep::ready([&answered = answered_, line] {
      ++answered;
      return WireAnswer{"echo:", line};
    });
  }

 private:
  std::string line_;
  std::atomic<int>& answered_;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackServer::Options options;
    options.poolLabel = "test.pool";
    options.maxReceive = 16;  // requests arrive in several receives
    options.deadline = std::chrono::seconds(5);
    LoopbackServer::Handlers handlers;
    handlers.framer = [this] { return std::make_unique<LineFraming>(answered_); };
    server_ = std::make_unique<LoopbackServer>(options, handlers);
    ASSERT_EQ(server_->listen(port_), std::nullopt);
  }
  const uint16_t port_ = test::freeLoopbackPort();
  std::atomic<int> answered_{0};
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(Loopback, EachStepEndsTheConnectionAsItShould) {
  struct Case {
    const char* name;
    std::string request;
    std::string answer;
  };
  const Case cases[] = {
      {"answered on the pool", "a line longer than one receive\n", "echo:a line longer than one receive"},
      {"refused while the client sends on", "no thanks\n" + std::string(1 << 20, 'x'), "refused:no thanks"},
      {"dropped", "drop\n", ""},
      {"peer ended before a whole request", "half a li", ""},
  };
  for (const auto& c : cases) {
    LoopbackClient client(port_);
    ASSERT_TRUE(client.connected()) << c.name;
    EXPECT_TRUE(client.send(c.request)) << c.name;
    client.shutdownWrite();
    LoopbackClient::Received got = client.readAll();
    EXPECT_EQ(got.bytes, c.answer) << c.name;
    EXPECT_TRUE(got.closed) << c.name;
  }
  EXPECT_EQ(answered_, 1);
}

TEST_F(Loopback, InterimAnswerThenTheAnswer) {
  LoopbackClient client(port_);
  client.send("?");
  EXPECT_EQ(client.readExactly(5), "wait\n");
  client.send("more\n");
  client.shutdownWrite();
  EXPECT_EQ(client.readAll().bytes, "echo:more");
}

TEST_F(Loopback, SecondListenerOnATakenPortFails) {
  LoopbackServer other({"test.other"}, {[] { return nullptr; }, nullptr});
  auto failure = other.listen(port_);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->created);
  EXPECT_EQ(failure->error, "Address already in use");
}

}  // namespace
}  // namespace vd
