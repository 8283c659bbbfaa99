#include "companion/Idle.h"

#include "common/Files.h"
#include "common/Json.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/server/Server.h"
#include "companion/Settings.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <future>
#include <semaphore>

namespace vd::companion {
namespace {

using namespace std::chrono_literals;

class IdleQuit : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    Idle::reset();
    probes.quit = [this] { ++quits; };
    Idle::install(probes);
  }
  void TearDown() override {
    Idle::reset();
    CompanionTest::TearDown();
  }

  // The program's timer: a test every 20 s of virtual time; answers when it quit (seconds
  // from now), or nothing within `limit`.
  std::optional<int> quitsWithin(int limit) {
    for (int t = 20; t <= limit; t += 20) {
      clock->advance(20s);
      if (!Idle::test()) return t;
    }
    return std::nullopt;
  }

  Idle::Probes probes;
  int quits = 0;
};

TEST_F(IdleQuit, WithNothingGoingOnQuitsAfterTheStampsHaveAged) {
  EXPECT_EQ(quitsWithin(300), 140);
  EXPECT_EQ(quits, 1);
}

TEST_F(IdleQuit, AnythingOpenOrWorkingKeepsItRunning) {
  struct Case {
    const char* what;
    std::function<void(Idle::Probes&)> set;
  } cases[] = {
      {"layer", [](Idle::Probes& p) { p.layerOpen = [] { return true; }; }},
      {"drawing window", [](Idle::Probes& p) { p.drawWindow = [] { return true; }; }},
      {"side panel", [](Idle::Probes& p) { p.sidePanel = [] { return true; }; }},
      {"status window", [](Idle::Probes& p) { p.statusVisible = [] { return true; }; }},
      {"session", [](Idle::Probes&) { Idle::workBegan(); }},
      {"answer", [](Idle::Probes&) { Idle::answers()->began(); }},
  };
  for (const auto& c : cases) {
    Idle::reset();
    Idle::Probes held = probes;
    c.set(held);
    Idle::install(held);
    EXPECT_EQ(quitsWithin(600), std::nullopt) << c.what;
    // Once it ends, the stamps age again from the last sign of life.
    Idle::install(probes);
    if (Idle::working() > 0) Idle::workEnded();
    if (Idle::answers()->count() > 0) Idle::answers()->ended();
    EXPECT_TRUE(quitsWithin(600).has_value()) << c.what;
  }
}

TEST_F(IdleQuit, AnAnswerLeavingAndThePanesPingStampAgain) {
  Idle::answers()->began();
  clock->advance(300s);
  Idle::answers()->ended();
  EXPECT_EQ(quitsWithin(300), 120) << "a minute from the answer, then a minute of its own";

  Idle::reset();
  Idle::install(probes);
  clock->advance(1000s);
  Idle::paneHeard();
  EXPECT_EQ(quitsWithin(300), 180) << "the pane's minute, then a minute each for the request stamp and the start";
}

TEST_F(IdleQuit, ChecksRunOnTheMainQueue) {
  clock->advance(1000s);
  Idle::check();
  EXPECT_FALSE(Idle::lastRequest());
  mainQueue->runPending();
  EXPECT_EQ(Idle::lastRequest(), clock->now());
}

TEST_F(IdleQuit, TheServerCountsARequestUntilItsAnswerLeaves) {
  Settings s;
  s.PORT = test::reservedLoopbackPort();
  setSettings(s);
  Server server(home->path());
  ASSERT_TRUE(test::waitForListener(s.PORT));
  workspace->setApps({{"com.microsoft.Powerpoint", 42}});
  AddinCheck::ok = true;
  std::binary_semaphore inPowerPoint(0), release(0);
  ppt->answer("Qiv_Read", test::Reply::text("OK|header").holding([&] {
    inPowerPoint.release();
    release.acquire();
  }));
  auto answer = std::async(std::launch::async, [&] {
    return test::exchange(s.PORT, test::httpRequest("GET", "/api/read", s.PORT, "X-Qivdra: 1\r\n"));
  });
  inPowerPoint.acquire();
  EXPECT_EQ(Idle::answers()->count(), 1);
  clock->advance(600s);
  EXPECT_TRUE(Idle::test()) << "a request in flight holds the quit off, however long it takes";
  release.release();
  auto reply = test::parseResponse(answer.get());
  ASSERT_TRUE(reply);
  EXPECT_EQ(parseJson(reply->body), Json({{"ok", true}, {"items", Json::array()}}));
  for (int i = 0; i < 1000 && Idle::answers()->count() > 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(Idle::answers()->count(), 0);
  EXPECT_EQ(Idle::lastRequest(), clock->now()) << "stamped when the answer left";
  EXPECT_EQ(quits, 0);
}

// A page file counts until the client has taken its last byte, however slowly it reads, and the
// quiet minute starts again from there.
TEST_F(IdleQuit, APageFileCountsUntilTheClientHasItAll) {
  Settings s;
  s.PORT = test::reservedLoopbackPort();
  setSettings(s);
  constexpr size_t kPage = size_t(64) << 20;  // far more than the socket buffers hold
  ASSERT_TRUE(writeFileAtomically(home->path() / "web/large.js", ""));
  std::filesystem::resize_file(home->path() / "web/large.js", kPage);
  Server server(home->path() / "web");
  ASSERT_TRUE(test::waitForListener(s.PORT));
  test::LoopbackClient client(s.PORT);
  client.send(test::httpRequest("GET", "/large.js", s.PORT, ""));
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    auto byte = client.readExactly(1);
    ASSERT_TRUE(byte);
    head += *byte;
  }
  ASSERT_TRUE(client.readExactly(1 << 20));
  EXPECT_EQ(quitsWithin(600), std::nullopt) << "the client is still reading";
  ASSERT_TRUE(client.readExactly(kPage - (1 << 20)));
  EXPECT_TRUE(client.readAll().closed);
  EXPECT_EQ(Idle::answers()->count(), 0);
  EXPECT_EQ(quitsWithin(300), 120) << "a minute from the last byte, then a minute of its own";
}

}  // namespace
}  // namespace vd::companion
