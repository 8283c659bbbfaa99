#include "common/Files.h"
#include "common/LoopbackServer.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vd {
namespace {

using test::LoopbackClient;

// A request is one line. "drop" is dropped, a line starting with "no" is refused from the
// network thread, "file <path>" is answered there with that file, "?" asks for an interim answer
// first, "big <n>" is answered from the pool with n bytes, a line starting with "main" is echoed
// through `elsewhere`, anything else is echoed from the pool.
class LineFraming final : public Framer {
 public:
  LineFraming(std::atomic<int>& answered, std::function<void(Task)> elsewhere)
      : answered_(answered), elsewhere_(std::move(elsewhere)) {}
  FrameStep feed(std::string_view bytes) override {
    line_.append(bytes);
    if (line_ == "?") return FrameStep::interim("wait\n");
    size_t end = line_.find('\n');
    if (end == std::string::npos) return FrameStep::more();
    std::string line = line_.substr(line_.front() == '?' ? 1 : 0, end - (line_.front() == '?' ? 1 : 0));
    if (line == "drop") return FrameStep::drop();
    if (line.rfind("no", 0) == 0) return FrameStep::answered({"refused:", line});
    if (line.rfind("file ", 0) == 0) return FrameStep::answered({"file:", {}, OpenFile::open(line.substr(5))});
    if (line.rfind("big ", 0) == 0)
      return FrameStep::ready([size = std::stoul(line.substr(4))] { return WireAnswer{"big:", std::string(size, 'b')}; });
    auto echo = [&answered = answered_, line] {
      ++answered;
      return WireAnswer{"echo:", line};
    };
    if (line.rfind("main", 0) == 0) return FrameStep::readyOn(elsewhere_, std::move(echo));
    return FrameStep::ready(std::move(echo));
  }

 private:
  std::string line_;
  std::atomic<int>& answered_;
  std::function<void(Task)> elsewhere_;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackServer::Options options;
    options.poolLabel = "test.pool";
    options.maxReceive = 16;  // requests arrive in several receives
    options.deadline = std::chrono::seconds(5);
    options.answers = answers_;
    LoopbackServer::Handlers handlers;
    handlers.framer = [this] {
      return std::make_unique<LineFraming>(answered_, [this](Task task) {
        std::lock_guard lock(mainLock_);
        main_.push_back(std::move(task));
      });
    };
    server_ = std::make_unique<LoopbackServer>(options, handlers);
    ASSERT_EQ(server_->listen(port_), std::nullopt);
  }
  // Waits until the server has handed `count` tasks to the stand-in main queue and takes them.
  std::vector<Task> mainTasks(size_t count) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mainLock_);
        if (main_.size() >= count) return std::move(main_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }
  const uint16_t port_ = test::reservedLoopbackPort();
  std::atomic<int> answered_{0};
  std::shared_ptr<InFlight> answers_ = std::make_shared<InFlight>();
  std::unique_ptr<LoopbackServer> server_;
  std::mutex mainLock_;
  std::vector<Task> main_;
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

// An answer made on another queue leaves when that queue runs it; one that queue runs only after
// the server has ended is never made, and its connection closed with the server.
TEST_F(Loopback, AnswersMadeOnAnotherQueue) {
  LoopbackClient answered(port_);
  answered.send("main one\n");
  answered.shutdownWrite();
  std::vector<Task> tasks = mainTasks(1);
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  EXPECT_EQ(answered.readAll().bytes, "echo:main one");

  LoopbackClient late(port_);
  late.send("main two\n");
  late.shutdownWrite();
  tasks = mainTasks(1);
  ASSERT_EQ(tasks.size(), 1u);
  server_.reset();
  LoopbackClient::Received got = late.readAll();
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.bytes, "");
  tasks[0]();
  EXPECT_EQ(answered_, 1);
  EXPECT_EQ(answers_->count(), 0) << "an answer dropped with the server counts no more";
}

// An answer counts as work in flight from its request's framing until its last byte has left
// (its end stamped on the process's clock) or its client is gone, whichever thread made it; a
// request never answered never counts.
TEST_F(Loopback, AnswersCountUntilTheyHaveLeft) {
  auto clock = std::make_shared<ManualClock>();
  Clock::install(clock);
  for (const char* unanswered : {"drop\n", "half a li"}) {
    LoopbackClient client(port_);
    client.send(unanswered);
    client.shutdownWrite();
    EXPECT_TRUE(client.readAll().closed) << unanswered;
  }
  EXPECT_EQ(answers_->lastEnded(), std::nullopt);

  test::TempFolder folder;
  const std::filesystem::path large = folder.path() / "large.bin";
  ASSERT_TRUE(writeFileAtomically(large, ""));
  constexpr size_t kLarge = size_t(64) << 20;  // far more than the socket buffers hold
  std::filesystem::resize_file(large, kLarge);
  struct Case {
    const char* name;
    std::string request;
    size_t size;  // of the whole answer
  };
  const Case cases[] = {
      {"a file sent from the network thread", "file " + large.string() + "\n", kLarge + 5},
      {"an answer made on the pool", "big " + std::to_string(kLarge) + "\n", kLarge + 4},
  };
  for (const auto& c : cases) {
    {
      LoopbackClient slow(port_);
      slow.send(c.request);
      ASSERT_TRUE(slow.readExactly(1 << 20)) << c.name;
      EXPECT_EQ(answers_->count(), 1) << c.name;
      clock->advance(std::chrono::seconds(100));
      ASSERT_TRUE(slow.readExactly(c.size - (1 << 20))) << c.name;
      EXPECT_TRUE(slow.readAll().closed) << c.name;
      EXPECT_EQ(answers_->count(), 0) << c.name;
      EXPECT_EQ(answers_->lastEnded(), clock->now()) << c.name;
    }
    {
      auto gone = std::make_unique<LoopbackClient>(port_);
      gone->send(c.request);
      ASSERT_TRUE(gone->readExactly(1 << 20)) << c.name;
      clock->advance(std::chrono::seconds(100));
      gone.reset();
      vd::test::eventually([&] { return answers_->count() == 0; }, std::chrono::milliseconds(5));
      EXPECT_EQ(answers_->count(), 0) << c.name << ": the client went away";
      EXPECT_EQ(answers_->lastEnded(), clock->now()) << c.name;
    }
  }
  Clock::install(nullptr);
}

// A file is sent from its descriptor: all of it when it stays as it was opened, and when it
// shrinks meanwhile the connection ends short of the promised length instead of waiting forever.
TEST_F(Loopback, FileAnswers) {
  test::TempFolder folder;
  const std::filesystem::path file = folder.path() / "pages.bin";
  std::string content(6 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 23);
  ASSERT_TRUE(writeFileAtomically(file, content));
  {
    LoopbackClient client(port_);
    client.send("file " + file.string() + "\n");
    client.shutdownWrite();
    LoopbackClient::Received got = client.readAll();
    EXPECT_TRUE(got.closed);
    EXPECT_TRUE(got.bytes == "file:" + content) << got.bytes.size() << " bytes";
  }
  {
    // Far larger than what the socket buffers hold, so most of it is still to be sent.
    const std::filesystem::path large = folder.path() / "large.bin";
    ASSERT_TRUE(writeFileAtomically(large, ""));
    std::filesystem::resize_file(large, uint64_t(256) << 20);
    LoopbackClient client(port_);
    client.send("file " + large.string() + "\n");
    client.shutdownWrite();
    ASSERT_TRUE(client.readExactly(1 << 20));
    std::filesystem::resize_file(large, 2 << 20);
    LoopbackClient::Received got = client.readAll();
    EXPECT_TRUE(got.closed);
    EXPECT_LT(got.bytes.size(), size_t(64) << 20);
  }
  LoopbackClient missing(port_);
  missing.send("file " + (folder.path() / "missing").string() + "\n");
  missing.shutdownWrite();
  EXPECT_EQ(missing.readAll().bytes, "file:");
}

// A send that its client takes no byte of for the stall time ends its connection, and its answer
// counts no more; one whose client takes a little now and then goes on to its end, however long
// that takes. The same for a file sent from the network thread and an answer made on the pool.
TEST(LoopbackStall, AClientThatStopsReadingIsDroppedOneThatReadsSlowlyIsNot) {
  std::atomic<int> answered{0};
  auto answers = std::make_shared<InFlight>();
  LoopbackServer::Options options;
  options.poolLabel = "test.stall";
  options.stall = std::chrono::seconds(1);
  options.answers = answers;
  LoopbackServer::Handlers handlers;
  handlers.framer = [&] { return std::make_unique<LineFraming>(answered, nullptr); };
  LoopbackServer server(options, handlers);
  const uint16_t port = test::reservedLoopbackPort();
  ASSERT_EQ(server.listen(port), std::nullopt);

  test::TempFolder folder;
  const std::filesystem::path large = folder.path() / "large.bin";
  ASSERT_TRUE(writeFileAtomically(large, ""));
  constexpr size_t kLarge = size_t(32) << 20;  // far more than the socket buffers hold
  std::filesystem::resize_file(large, kLarge);
  struct Case {
    const char* name;
    std::string request;
    size_t size;  // of the whole answer
  };
  const Case cases[] = {
      {"a file sent from the network thread", "file " + large.string() + "\n", kLarge + 5},
      {"an answer made on the pool", "big " + std::to_string(kLarge) + "\n", kLarge + 4},
  };
  for (const auto& c : cases) {
    LoopbackClient stalled(port), slow(port);
    ASSERT_TRUE(stalled.send(c.request)) << c.name;
    ASSERT_TRUE(slow.send(c.request)) << c.name;
    // A piece a tenth of the stall time apart: in all, several stall times.
    constexpr size_t kPiece = size_t(1) << 20;
    size_t read = 0;
    for (; read < c.size; read += kPiece) {
      if (!slow.readExactly(std::min(kPiece, c.size - read))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(read, c.size) << c.name << ": the slow reader was cut off";
    EXPECT_TRUE(slow.readAll().closed) << c.name;
    EXPECT_TRUE(test::eventually([&] { return answers->count() == 0; })) << c.name << ": the stalled answer still counts";
    LoopbackClient::Received cut = stalled.readAll();
    EXPECT_LT(cut.bytes.size(), c.size) << c.name << ": the client that stopped reading got it all";
  }
}

// Answers held in memory stay within their budget: past it, one whose client has stopped taking
// it is reset (the others go on to their end), while one alone larger than the budget is sent
// whole however its client pauses.
TEST(LoopbackHeldAnswers, StayWithinTheirBudget) {
  std::atomic<int> answered{0};
  auto answers = std::make_shared<InFlight>();
  LoopbackServer::Options options;
  options.poolLabel = "test.held";
  options.maxHeldAnswers = uint64_t(40) << 20;
  options.answers = answers;
  LoopbackServer::Handlers handlers;
  handlers.framer = [&] { return std::make_unique<LineFraming>(answered, nullptr); };
  LoopbackServer server(options, handlers);
  const uint16_t port = test::reservedLoopbackPort();
  ASSERT_EQ(server.listen(port), std::nullopt);

  constexpr size_t kAnswer = size_t(16) << 20;  // three are over the budget, two within it
  std::vector<std::unique_ptr<LoopbackClient>> stopped;
  for (int i = 0; i < 3; ++i) {
    stopped.push_back(std::make_unique<LoopbackClient>(port));
    ASSERT_TRUE(stopped.back()->send("big " + std::to_string(kAnswer) + "\n"));
    ASSERT_EQ(stopped.back()->readExactly(4), "big:") << i;
  }
  EXPECT_TRUE(test::eventually([&] { return answers->count() == 2; })) << "none was reset";
  int whole = 0;
  for (auto& client : stopped) {
    LoopbackClient::Received rest = client->readAll();
    if (rest.bytes.size() == kAnswer) ++whole;
  }
  EXPECT_EQ(whole, 2);

  constexpr size_t kLarge = size_t(48) << 20;
  LoopbackClient alone(port);
  ASSERT_TRUE(alone.send("big " + std::to_string(kLarge) + "\n"));
  ASSERT_TRUE(alone.readExactly(1 << 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // longer than a reader pauses
  LoopbackClient::Received rest = alone.readAll();
  EXPECT_EQ(rest.bytes.size(), kLarge + 4 - (1 << 20)) << "the answer alone was cut off";
  EXPECT_TRUE(rest.closed);
}

TEST_F(Loopback, SecondListenerOnATakenPortFails) {
  LoopbackServer other({"test.other"}, {[] { return nullptr; }, nullptr});
  auto failure = other.listen(port_);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->created);
  EXPECT_EQ(failure->error, "Address already in use");
}

// Descriptors this process has open (besides the one that lists them).
size_t openDescriptors() {
  size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n - 1;
}

// Runs in a child process of its own, whose descriptor limit it lowers; the exit status says
// where it failed (0: the queued client was answered once a descriptor was free).
[[noreturn]] void serveThroughADescriptorShortage() {
  std::atomic<int> answered{0};
  LoopbackServer::Options options;
  options.poolLabel = "test.pool";
  options.deadline = std::chrono::seconds(5);
  options.shortageWait = std::chrono::milliseconds(10);
  LoopbackServer::Handlers handlers;
  handlers.framer = [&] { return std::make_unique<LineFraming>(answered, nullptr); };
  LoopbackServer server(options, handlers);
  const uint16_t port = test::reservedLoopbackPort();
  if (server.listen(port)) _exit(2);
  // One whole exchange while descriptors abound: the undefined-behaviour sanitizer checks an
  // object's type the first time through a pipe, which it could not make once they are gone.
  const size_t before = openDescriptors();
  if (test::exchange(port, "warm\n") != "echo:warm") _exit(3);
  while (openDescriptors() != before) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Leave three descriptors: a client, its accepted connection and a second client. The second
  // client's connection finds none free: the first, still sending, is closed to make room.
  int free[3] = {::dup(0), ::dup(0), ::dup(0)};
  for (int fd : free) ::close(fd);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = rlim_t(free[2] + 1);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
  auto holder = std::make_unique<LoopbackClient>(port);
  holder->send("half a li");
  LoopbackClient queued(port);
  if (!holder->connected() || !queued.connected()) _exit(5);
  queued.send("queued\n");
  if (queued.readAll().bytes != "echo:queued") _exit(6);
  _exit(holder->readAll().bytes.empty() ? 0 : 7);
}

TEST(LoopbackShortage, QueuedClientIsServedByClosingAnIdleOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(serveThroughADescriptorShortage(), ::testing::ExitedWithCode(0), "");
}

// Requests of "wait" are answered only once `open` is set; others at once.
class GatedFraming final : public Framer {
 public:
  GatedFraming(std::atomic<bool>& open, std::atomic<int>& waiting) : open_(open), waiting_(waiting) {}
  FrameStep feed(std::string_view bytes) override {
    line_.append(bytes);
    if (line_.find('\n') == std::string::npos) return FrameStep::more();
    return FrameStep::ready([&open = open_, &waiting = waiting_, line = line_] {
      if (line == "wait\n") {
        ++waiting;
        while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return WireAnswer{"done", {}};
    });
  }

 private:
  std::string line_;
  std::atomic<bool>& open_;
  std::atomic<int>& waiting_;
};

class Crowded : public ::testing::Test {
 protected:
  void start(size_t maxConnections, uint64_t maxBuffered) {
    LoopbackServer::Options options;
    options.poolLabel = "test.crowded";
    options.maxConnections = maxConnections;
    options.maxBuffered = maxBuffered;
    LoopbackServer::Handlers handlers;
    handlers.framer = [this] { return std::make_unique<GatedFraming>(open_, waiting_); };
    server_ = std::make_unique<LoopbackServer>(options, handlers);
    ASSERT_EQ(server_->listen(port_), std::nullopt);
  }
  const uint16_t port_ = test::reservedLoopbackPort();
  std::atomic<bool> open_{false};
  std::atomic<int> waiting_{0};  // "wait" requests being answered
  std::unique_ptr<LoopbackServer> server_;
};

// Idle connections never keep a new request out: past the cap the oldest idle one is closed.
TEST_F(Crowded, OldestIdleConnectionsMakeRoom) {
  start(4, UINT64_MAX);
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<LoopbackClient>(port_));
    idle.back()->send("half");
  }
  EXPECT_EQ(test::exchange(port_, "ping\n"), "done");
  // The oldest were closed without an answer (a reset when their bytes were still unread); the
  // newest still wait for the rest of a request.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(idle[i]->readAll().bytes, "") << i;
  idle.back()->send("\n");
  EXPECT_EQ(idle.back()->readAll().bytes, "done");
}

// With every connection being answered, accepting pauses and goes on once one has closed.
TEST_F(Crowded, AcceptingWaitsWhileEveryConnectionIsBusy) {
  start(2, UINT64_MAX);
  LoopbackClient first(port_), second(port_);
  first.send("wait\n");
  second.send("wait\n");
  while (waiting_ < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  LoopbackClient third(port_, std::chrono::milliseconds(300));
  third.send("ping\n");
  EXPECT_FALSE(third.readExactly(1));
  open_ = true;
  EXPECT_EQ(first.readAll().bytes, "done");
  EXPECT_EQ(second.readAll().bytes, "done");
  LoopbackClient fourth(port_);
  fourth.send("ping\n");
  EXPECT_EQ(fourth.readAll().bytes, "done");
}

// Bytes of unanswered requests stay within the budget: the oldest sender goes first.
TEST_F(Crowded, UnansweredBytesStayWithinTheBudget) {
  start(100, 64);
  LoopbackClient older(port_), newer(port_);
  older.send(std::string(40, 'a'));
  ASSERT_TRUE(newer.send("x"));  // accepted after the older one's bytes have arrived
  EXPECT_EQ(test::exchange(port_, "ping\n"), "done");
  newer.send(std::string(40, 'b'));
  EXPECT_EQ(older.readAll().bytes, "");
  newer.send("\n");
  EXPECT_EQ(newer.readAll().bytes, "done");
}

}  // namespace
}  // namespace vd
