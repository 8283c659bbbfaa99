/*
 * Runs text-to-picture jobs on an engine process and reports each under its ticket. A queued job
 * checks for a cancel and for problems, gets an engine, sends one request and then waits on a
 * semaphore until the process's output callback fills the shared slot with an outcome or the time
 * runs out. The process, its flags, the running ticket and the event handler are shared under one
 * lock, which is not held while writing, waiting or calling the handler. Each start has its own
 * number, so callbacks from an earlier process change nothing.
 */
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Semaphore.h"
#include "common/Text.h"
#include "document/base/Log.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "document/services/ai/ScratchFolder.h"

#include <limits>
#include <random>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

constexpr double kIdleSeconds = 300;
constexpr double kDrawingSeconds = 900;
// A drawn picture of at most 1536 × 1536 pixels stays far below this.
constexpr uint64_t kPictureLimit = 256ull << 20;

Json failure(const std::string& message) { return {{"ok", false}, {"done", true}, {"msg", message}}; }
Json cancelledRecord() { return {{"ok", true}, {"done", true}, {"cancelled", true}}; }

// The unsigned test comes first because an unsigned number also passes the integer test; values
// past the signed maximum are cut to it rather than turning negative. Without a numeric seed, one
// generator behind a lock picks 1 to 2147483646.
int64_t seedOf(const Json& body) {
  auto it = body.find("seed");
  if (it != body.end() && it->is_number_unsigned())
    return int64_t(std::min<uint64_t>(it->get<uint64_t>(), uint64_t(std::numeric_limits<int64_t>::max())));
  if (it != body.end() && it->is_number_integer()) return it->get<int64_t>();
  if (it != body.end() && it->is_number_float()) return AI::wholeNumber(it->get<double>());
  static std::mutex randomLock;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard guard(randomLock);
  return std::uniform_int_distribution<int64_t>(1, 2147483646)(random);
}

// Where a drawing's final event lands: written by the event handler, read by the job after its
// wait.
struct Slot {
  std::mutex mutex;
  std::optional<Json> value;
  Semaphore signal;
};

}  // namespace

Drawer& Drawer::shared() {
  static auto* drawer = new Drawer;
  return *drawer;
}

Drawer::Drawer() : lastUse_(Clock::current().now()), q_(std::make_unique<SerialQueue>("dravo.draw")) {}

Drawer::~Drawer() {
  // The queue goes first, because its jobs use the other members and the engine ended below.
  q_.reset();
  std::shared_ptr<ChildProcess> proc;
  {
    std::lock_guard guard(lock_);
    proc = proc_;
    ++generation_;
  }
  if (proc) {
    proc->closeInput();
    proc->terminate();
    proc->waitExit(secs(60));
  }
}

int Drawer::side(const Json& body, const char* key) {
  auto value = jsonNumber(body, key);
  if (!value) return 768;
  // Rounds down to a multiple of 16: 1000 / 16 * 16 gives 992, while 100 gives 96 and is raised to
  // 256. Both limits are multiples of 16, so clamping keeps the rule.
  int64_t n = AI::wholeNumber(*value) / 16 * 16;
  return int(std::clamp<int64_t>(n, 256, 1536));
}

bool Drawer::busy() {
  std::lock_guard guard(lock_);
  return busy_;
}

void Drawer::draw(Json body, std::string ticket) {
  q_->async([this, body = std::move(body), ticket = std::move(ticket)] { job(body, ticket); });
}

void Drawer::cancel(const std::string& ticket) {
  bool running;
  {
    std::lock_guard guard(lock_);
    // The mark covers a queued ticket, which job() then ends without drawing, and a running one,
    // which drawIn() reports as cancelled after its wait.
    cancelled_.insert(ticket);
    running = current_ == ticket;
  }
  // send() takes lock_ itself, so calling it inside the block above would deadlock.
  if (running) send({{"op", "cancel"}});
}

void Drawer::idle() {
  std::shared_ptr<ChildProcess> closing;
  {
    std::lock_guard guard(lock_);
    if (proc_ && inputOpen_ && !busy_ && toSeconds(Clock::current().now() - lastUse_) > kIdleSeconds) {
      closing = proc_;
      // proc_ stays set, so that ensure() can wait for this process before it starts another.
      inputOpen_ = false;
    }
  }
  if (!closing) return;
  closing->closeInput();
  log("AI Vector: drawing engine closed (idle)");
}

void Drawer::send(const Json& request) {
  std::shared_ptr<ChildProcess> proc;
  {
    std::lock_guard guard(lock_);
    if (inputOpen_) proc = proc_;
  }
  // Written without the lock, so a slow pipe cannot hold up output() and ended(). With the input
  // closed, the request is dropped.
  if (proc) proc->writeLine(dumpJson(request), secs(5));
}

std::optional<std::string> Drawer::ensure() {
  uint64_t generation;
  std::shared_ptr<ChildProcess> old;
  {
    std::lock_guard guard(lock_);
    if (proc_ && inputOpen_ && proc_->isRunning()) return std::nullopt;
    old = std::move(proc_);
    inputOpen_ = false;
    loaded_ = false;
    // The new number is taken before the old process is waited for, so its late exit cannot clear
    // the state of the next one.
    generation = ++generation_;
    exited_ = false;
    buf_ = EngineLines();
  }
  // One engine at a time: one whose input was closed for idleness ends by itself; it is given the
  // time to, then ended with its group, before another starts.
  if (old) {
    old->waitExit(secs(10));
    old->terminate();
  }
  auto settings = config();
  if (!settings) return "The drawing model's files are not complete.";
  std::string error;
  auto proc = ChildProcess::start(
      AI::engine(), {"--config", dumpJson(*settings)},
      [this, generation](std::string_view chunk) { output(generation, chunk); },
      [this, generation] { ended(generation); }, &error);
  if (!proc) return "The AI engine could not start: " + error;
  {
    std::lock_guard guard(lock_);
    // The process may already have ended, with ended() run before this point; storing it then
    // would leave a dead engine marked as open.
    if (generation_ == generation && !exited_) {
      proc_ = proc;
      inputOpen_ = true;
    }
  }
  log("AI Vector: drawing engine started");
  return std::nullopt;
}

void Drawer::output(uint64_t generation, std::string_view chunk) {
  if (chunk.empty()) return;
  std::vector<Json> events;
  Handler handler;
  {
    std::lock_guard guard(lock_);
    if (generation != generation_) return;
    events = buf_.feed(chunk);
    for (const Json& event : events) {
      if (jsonString(event, "ev") != "ready") continue;
      loaded_ = true;
      auto ms = event.find("ms");
      std::string shown = ms == event.end() ? "?" : ms->is_string() ? ms->get<std::string>() : dumpJson(*ms);
      log("AI Vector: drawing model ready (" + shown + " ms)");
    }
    // The handler is copied here and called after the lock is released, so drawIn() may clear
    // onEvent_ meanwhile; the copy keeps the slot alive.
    handler = onEvent_;
  }
  if (handler)
    for (const Json& event : events) handler(event);
}

void Drawer::ended(uint64_t generation) {
  Handler handler;
  std::shared_ptr<ChildProcess> gone;
  {
    std::lock_guard guard(lock_);
    if (generation != generation_ || exited_) return;
    exited_ = true;
    handler = onEvent_;
    // Moved to a variable declared before the guard, the process reference is let go only after
    // the lock is.
    gone = std::move(proc_);
    inputOpen_ = false;
    loaded_ = false;
  }
  // The event has no id, so the handler takes it for whichever drawing is waiting.
  if (handler) handler({{"ev", "error"}, {"msg", "The drawing engine stopped."}});
}

void Drawer::job(const Json& body, const std::string& t) {
  Dialogs& dialogs = Dialogs::shared();
  bool loaded;
  {
    std::lock_guard guard(lock_);
    bool wasCancelled = cancelled_.erase(t) > 0;
    loaded = proc_ && loaded_;
    if (wasCancelled) return dialogs.finish(t, cancelledRecord());
  }
  auto problem = Drawer::problem(loaded);
  if (!problem) problem = ensure();
  if (problem) return dialogs.finish(t, failure(*problem));

  // The scratch folder is gone before the result is stored, so whoever reads the result never
  // finds it left over.
  ScratchFolder folder(AI::work() / ("draw-" + t));
  std::error_code ignored;
  fs::create_directories(folder.path(), ignored);
  Json record = drawIn(folder.path(), body, t);
  folder.remove();
  dialogs.finish(t, std::move(record));
}

Json Drawer::drawIn(const fs::path& folder, const Json& body, const std::string& t) {
  Dialogs& dialogs = Dialogs::shared();
  const fs::path picture = folder / "out.png";

  int w = side(body, "w"), h = side(body, "h");
  int64_t seed = seedOf(body);
  std::string prompt(trim(jsonString(body, "prompt").value_or("")));
  if (prompt.empty()) return failure("No words to draw.");

  auto slot = std::make_shared<Slot>();
  std::string stage;
  bool gone;
  {
    std::lock_guard guard(lock_);
    // An engine that ended between its start and now will never answer.
    gone = !proc_;
    current_ = t;
    busy_ = true;
    stage = loaded_ ? "Drawing" : "Loading the drawing model";
    onEvent_ = [t, slot](const Json& event) {
      std::string ev = jsonString(event, "ev").value_or("");
      auto number = [&](const char* key, double fallback) { return jsonNumber(event, key).value_or(fallback); };
      Dialogs& d = Dialogs::shared();
      // Progress runs through fixed bands: loading up to 0.12, steps from 0.14 to 0.86, finishing
      // up to 0.98. Step 2 of 4 gives 0.14 + 0.72 * 2 / 4 = 0.50, and max() keeps a step count of
      // 0 from dividing by zero.
      if (ev == "load") d.step(t, 0.12 * number("p", 0), "Loading the drawing model");
      else if (ev == "ready") d.step(t, 0.12, "Drawing");
      else if (ev == "start") d.step(t, 0.14, "Drawing");
      else if (ev == "step") d.step(t, 0.14 + 0.72 * number("i", 0) / std::max(1.0, number("n", 4)), "Drawing");
      else if (ev == "work") d.step(t, 0.86 + 0.12 * number("p", 0), "Finishing");
      else if (ev == "done" || ev == "error") {
        // A late result with another ticket's id is ignored; one without an id is accepted.
        if (auto id = jsonString(event, "id"); id && *id != t) return;
        {
          std::lock_guard held(slot->mutex);
          // The first outcome holds: an engine that exits right after its "done" is then reported
          // as stopped, which must not undo the drawing.
          if (slot->value) return;
          slot->value = ev == "done" ? Json{{"ok", true}}
                                     : Json{{"ok", false}, {"msg", jsonString(event, "msg").value_or("The drawing stopped.")}};
        }
        slot->signal.signal();
      }
    };
  }
  dialogs.step(t, 0.01, stage);
  // ended() may have run before the handler was set; without this signal the wait would last the
  // full 900 s.
  if (gone) {
    {
      std::lock_guard held(slot->mutex);
      slot->value = Json{{"ok", false}, {"msg", "The drawing engine stopped."}};
    }
    slot->signal.signal();
  }
  auto start = Clock::current().now();
  send({{"id", t}, {"prompt", prompt}, {"no_init", true}, {"w", w}, {"h", h}, {"out", picture.string()},
        {"seed", seed}, {"steps", 4}, {"cfg", 1.0}, {"sampler", "euler"}});
  bool ended = slot->signal.wait(secs(kDrawingSeconds));
  bool wasCancelled;
  {
    std::lock_guard guard(lock_);
    onEvent_ = nullptr;
    current_.reset();
    busy_ = false;
    lastUse_ = Clock::current().now();
    wasCancelled = cancelled_.erase(t) > 0;
  }
  std::optional<Json> result;
  {
    std::lock_guard guard(slot->mutex);
    result = slot->value;
  }
  if (!ended) {
    // The engine may still be at work on this request, so it is told to stop before the queue
    // moves on.
    send({{"op", "cancel"}});
    return failure("The drawing took too long and was stopped.");
  }
  // A cancel wins even when the picture was finished in time, and the engine's own message
  // "stopped" counts as one too.
  if (wasCancelled || (result && jsonString(*result, "msg") == "stopped")) return cancelledRecord();
  if (result && jsonBool(*result, "ok") == true) {
    if (auto png = readFile(picture, kPictureLimit)) {
      log("AI Vector: " + formatInt(w) + "x" + formatInt(h) + " drawn in " +
          formatFixed(toSeconds(Clock::current().now() - start), 1) + " s");
      return Json{{"ok", true}, {"done", true}, {"png", base64Encode(*png)}, {"seed", seed}, {"w", w}, {"h", h}};
    }
  }
  return failure(result ? jsonString(*result, "msg").value_or("The drawing engine gave no picture.")
                        : "The drawing engine gave no picture.");
}

}  // namespace vd::files
