// The client of the AI Vector drawing engine.
//
// One engine process serves every drawing (it loads its model once) until it has been idle for
// more than 300 s. Drawings run one at a time on the serial queue "dravo.draw"; each sends one
// request line, turns the engine's event lines into the ticket's progress and stage, and ends
// with one result under the ticket: the picture, cancelled, or a sentence saying why not.
#pragma once

#include "common/ChildProcess.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "common/Queues.h"
#include "document/services/ai/EngineLines.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vd::files {

class Drawer {
 public:
  // The one client of the program, made on first use and kept for the whole run.
  static Drawer& shared();
  // A separate client; tests make their own.
  Drawer();
  // Lets queued drawings finish, then ends the engine.
  ~Drawer();
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  // The folders searched for the drawing model, in order.
  static std::vector<std::filesystem::path> dirs();
  // The engine configuration from the first folder that holds a complete drawing model.
  static std::optional<Json> config();
  // The first reason why AI Vector cannot run now; `loaded`: the engine has its model loaded.
  static std::optional<std::string> problem(bool loaded);
  // The "draw" member of the AI status record, for the shared client.
  static Json status();
  Json statusRecord();

  // Queues a drawing for the ticket (made by the caller) and returns at once.
  void draw(Json body, std::string ticket);
  // Asks to cancel the ticket's drawing and returns at once.
  void cancel(const std::string& ticket);
  // Closes the engine's input once the engine has been idle for more than 300 s.
  void idle();
  // A drawing has sent its request and not ended yet.
  bool busy();

  // The drawing's width or height: a multiple of 16 from 256 to 1536, 768 when not a number.
  static int side(const Json& body, const char* key);

 private:
  using Handler = std::function<void(const Json& event)>;
  void job(const Json& body, const std::string& ticket);
  // Runs one drawing with its files in `folder`; the record to store for the ticket.
  Json drawIn(const std::filesystem::path& folder, const Json& body, const std::string& ticket);
  std::optional<std::string> ensure();
  void send(const Json& request);
  void output(uint64_t generation, std::string_view chunk);
  void ended(uint64_t generation);

  std::mutex lock_;
  std::shared_ptr<ChildProcess> proc_;
  uint64_t generation_ = 0;  // which start proc_ came from; a process's handlers carry theirs
  bool exited_ = false;      // the process of this generation has already ended
  bool inputOpen_ = false;
  EngineLines buf_;
  Handler onEvent_;
  std::optional<std::string> current_;
  std::set<std::string> cancelled_;
  Clock::TimePoint lastUse_;
  bool busy_ = false;
  bool loaded_ = false;
  std::unique_ptr<SerialQueue> q_;
};

}  // namespace vd::files
