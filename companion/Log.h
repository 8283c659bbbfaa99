// The companion's log: every message goes through log(), which appends a time-stamped line to
// ~/Library/Logs/Velk Dravo.log (on the "dravo.log" queue, in hand-over order) and a shorter line
// to the status window's log view (on the main thread). The caller never waits for either. The
// message is escaped into one line (escapedLine, common/Text.h) in both.
#pragma once

#include "common/Queues.h"
#include "platform/LogView.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vd::companion {

class AppState {
 public:
  static AppState& shared();

  // Takes the time once and hands the file line and the view line over; returns at once.
  void log(std::string_view message);

  // Main thread: makes `view` the log view and replays the kept lines into it.
  void attach(const std::shared_ptr<platform::LogView>& view);

  // The last lines for the status view, oldest first (main thread only).
  const std::deque<std::string>& kept() const { return kept_; }

  // Waits until every file line handed over so far is written (tests and quit).
  void flush();

  static std::filesystem::path logFile();

  static constexpr size_t kKeptLines = 400;
  static constexpr uintmax_t kMaxFileBytes = 1'000'000;

 private:
  static void write(const std::string& line);
  void show(const std::string& line);

  std::weak_ptr<platform::LogView> logView_;
  SerialQueue fileQueue_{"dravo.log"};
  std::deque<std::string> kept_;
};

// The companion's one logging entry point; callable from any thread.
void log(std::string_view message);

}  // namespace vd::companion
