#include "companion/Log.h"

#include "common/Clock.h"
#include "common/Files.h"
#include "common/MainQueue.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "common/TimeFormat.h"

namespace vd::companion {

AppState& AppState::shared() {
  static auto* state = new AppState;
  return *state;
}

std::filesystem::path AppState::logFile() { return Paths::logFile(); }

void AppState::log(std::string_view message) {
  auto now = Clock::current().wallNow();
  // One line each, whatever the message holds (a name with a line feed, bytes that are not UTF-8).
  const std::string said = escapedLine(message);
  std::string fileLine = stampDateTime(now) + "  " + said + "\n";
  std::string viewLine = stampTime(now) + "  " + said + "\n";
  fileQueue_.async([fileLine = std::move(fileLine)] { write(fileLine); });
  MainQueue::async([this, viewLine = std::move(viewLine)] { show(viewLine); });
}

void AppState::write(const std::string& line) {
  auto file = logFile();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto size = std::filesystem::file_size(file, ec);
  // Past the limit the old lines go; the line being written starts a new file.
  if (!ec && size > kMaxFileBytes) std::filesystem::remove(file, ec);
  appendToFile(file, line);
}

void AppState::show(const std::string& line) {
  kept_.push_back(line);
  while (kept_.size() > kKeptLines) kept_.pop_front();
  if (auto view = logView_.lock()) view->appendLine(line);
}

void AppState::attach(const std::shared_ptr<platform::LogView>& view) {
  logView_ = view;
  for (const auto& line : kept_) view->appendLine(line);
}

void AppState::flush() { fileQueue_.sync([] {}); }

void log(std::string_view message) { AppState::shared().log(message); }

}  // namespace vd::companion
