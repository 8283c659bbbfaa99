/*
 * Installs fakes for the clock, main queue and platform services before a companion test and
 * removes them afterwards. They are process-wide, so teardown first lets outstanding work finish
 * against the fakes.
 */
#include "tests/support/CompanionFixture.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/Log.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "platform/Services.h"

namespace vd::test {

void CompanionTest::SetUp() {
  home = std::make_unique<TempHome>();
  clock = std::make_shared<ManualClock>();
  Clock::install(clock);
  // Shares the manual clock, so both must be the same instance that the test advances.
  mainQueue = std::make_shared<ManualMainQueue>(clock);
  MainQueue::install(mainQueue);
  companion::setSettings(companion::Settings{});
  companion::AddinCheck::ok = false;
  ppt = std::make_shared<FakePowerPoint>();
  workspace = std::make_shared<FakeWorkspace>();
  scripts = std::make_shared<FakeAppleScript>();
  trust = std::make_shared<FakeTrust>();
  urls = std::make_shared<RecordingUrlOpener>();
  platform::installServices({ppt, scripts, workspace, trust, urls});
}

void CompanionTest::TearDown() {
  // Waits for the work already on the PowerPoint queue. It may post to the main queue, so that is
  // emptied afterwards, while the fakes are still installed.
  companion::PPT::queue().sync([] {});
  companion::AppState::shared().flush();
  mainQueue->runPending();
  MainQueue::install(nullptr);
  Clock::install(nullptr);
  platform::installServices(platform::Services::linuxDefaults());
  home.reset();
}

std::vector<std::string> CompanionTest::logged() {
  companion::AppState::shared().flush();
  std::vector<std::string> messages;
  // 19 characters of time stamp plus 2 spaces; a shorter line is kept whole.
  constexpr size_t kStamp = 21;  // "yyyy-MM-dd HH:mm:ss" and two spaces
  for (auto& line : splitLines(readFile(Paths::logFile()).value_or("")))
    messages.push_back(line.size() >= kStamp ? line.substr(kStamp) : line);
  return messages;
}

}  // namespace vd::test
