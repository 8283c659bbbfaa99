#include "tests/support/FakeAppleScript.h"

#include "common/MainQueue.h"

namespace vd::test {

void FakeAppleScript::answer(std::string fragment, std::optional<platform::ScriptValue> value) {
  std::lock_guard lock(mutex_);
  if (value)
    answers_.emplace_back(std::move(fragment), std::move(*value));
  else
    answers_.emplace_back(std::move(fragment), std::monostate{});
}

void FakeAppleScript::fail(std::string fragment, platform::ScriptError error) {
  std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(fragment), std::move(error));
}

void FakeAppleScript::loadedAfter(int polls) {
  std::lock_guard lock(mutex_);
  loadedAfter_ = polls;
}

std::vector<FakeAppleScript::Run> FakeAppleScript::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

std::vector<std::string> FakeAppleScript::sources() const {
  std::vector<std::string> out;
  for (const auto& r : runs()) out.push_back(r.source);
  return out;
}

int FakeAppleScript::polls() const {
  std::lock_guard lock(mutex_);
  return polls_;
}

platform::ScriptOutcome FakeAppleScript::execute(const std::string& source) {
  std::lock_guard lock(mutex_);
  runs_.push_back({source, MainQueue::isMain()});
  for (const auto& [fragment, value] : answers_)
    if (source.find(fragment) != std::string::npos) return value;
  platform::ScriptValue result;
  if (source.find("return loaded of") != std::string::npos) {
    ++polls_;
    result.value = loadedAfter_ > 0 && polls_ >= loadedAfter_;
  }
  return result;
}

}  // namespace vd::test
