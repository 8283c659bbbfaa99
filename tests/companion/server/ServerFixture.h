// A companion server with a recording drawing layer, for tests that call its routes directly.
#pragma once

#include "companion/Settings.h"
#include "companion/layer/Overlay.h"
#include "companion/server/Server.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/FakeOverlay.h"
#include "tests/support/LoopbackClient.h"

#include <memory>

namespace vd::companion {

class ServerFixture : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    Settings s;
    // The port and the recording overlay are both in place before the Server is built, so
    // construction already finds them.
    s.PORT = test::reservedLoopbackPort();
    setSettings(s);
    layer = std::make_shared<test::FakeOverlay>();
    Overlay::install(layer);
    server = std::make_unique<Server>(home->path());
  }
  void TearDown() override {
    // The server goes first, while its overlay and the base fixture's state still stand. A
    // ClosedOverlay then replaces the recording one, which would otherwise stay installed for the
    // next test.
    server.reset();
    Overlay::install(std::make_shared<ClosedOverlay>());
    CompanionTest::TearDown();
  }

  void powerPointRuns() {
    workspace->setApps({{"com.microsoft.Powerpoint", 42}});
    ppt->answer("Qiv_Version", "OK|dev");
  }

  std::shared_ptr<test::FakeOverlay> layer;
  std::unique_ptr<Server> server;
};

}  // namespace vd::companion
