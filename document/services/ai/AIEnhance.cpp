#include "common/Base64.h"
#include "common/ChildProcess.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Queues.h"
#include "common/Semaphore.h"
#include "document/base/Edition.h"
#include "document/base/Log.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/EngineLines.h"
#include "document/services/ai/ScratchFolder.h"

#include <mutex>

namespace vd::files::AI {

namespace fs = std::filesystem;

namespace {

const char* const kNoPicture = "The upscaler gave no picture.";
// Four times a 6000-pixel picture as PNG stays far below this.
constexpr uint64_t kResultLimit = 1ull << 30;

Json failure(const std::string& message) { return {{"ok", false}, {"done", true}, {"msg", message}}; }

// What the engine's output reader shares with the job.
struct Listener {
  std::mutex mutex;
  EngineLines lines;
  std::optional<Json> final;  // the last "done" or "error"
  bool detached = false;
  Semaphore signal;
  std::string ticket;

  void onOutput(std::string_view chunk) {
    std::vector<Json> events;
    {
      std::lock_guard guard(mutex);
      if (detached) return;
      events = lines.feed(chunk);
    }
    for (const Json& event : events) {
      std::string ev = jsonString(event, "ev").value_or("");
      if (ev == "work") {
        Dialogs::shared().step(ticket, jsonNumber(event, "p").value_or(0), std::nullopt);
      } else if (ev == "done" || ev == "error") {
        {
          std::lock_guard guard(mutex);
          final = ev == "done" ? Json{{"ok", true}}
                               : Json{{"ok", false}, {"msg", jsonString(event, "msg").value_or("The upscaler stopped.")}};
        }
        signal.signal();
      }
    }
  }
};

bool writePlain(const fs::path& file, const std::string& bytes) {
  FILE* f = std::fopen(file.c_str(), "wbe");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

void upscale(std::string bytes, std::string ticket) {
  globalQueue(QoS::userInitiated).async([bytes = std::move(bytes), ticket = std::move(ticket)] { runUpscale(bytes, ticket); });
}

void runUpscale(const std::string& bytes, const std::string& t) {
  Dialogs& dialogs = Dialogs::shared();
  if (auto problem = upscaleProblem()) return dialogs.finish(t, failure(*problem));

  std::error_code ec;
  fs::path folder = work() / ("up-" + t);
  fs::create_directories(folder, ec);
  if (ec) return dialogs.finish(t, failure(ec.message()));
  // Removed when the job ends, after its ticket was finished.
  ScratchFolder scratch(folder);
  const fs::path input = folder / "in.png", output = folder / "out.png";

  auto picture = Img::cg(bytes);
  std::optional<Picture> flat = picture ? flatten(*picture) : std::nullopt;
  std::optional<std::string> png = flat ? Img::png(*flat) : std::nullopt;
  if (!png || !writePlain(input, *png)) return dialogs.finish(t, failure("Could not prepare the picture."));

  auto listener = std::make_shared<Listener>();
  listener->ticket = t;
  std::string error;
  auto engineProcess = ChildProcess::start(
      engine(), {"--config", "{\"upscale_tile\":512}"},
      [listener](std::string_view chunk) { listener->onOutput(chunk); },
      [signal = listener->signal] { signal.signal(); }, &error);
  if (!engineProcess) return dialogs.finish(t, failure("The AI engine could not start: " + error));

  auto end = [&] {
    {
      std::lock_guard guard(listener->mutex);
      listener->detached = true;
    }
    engineProcess->closeInput();
    engineProcess->terminate();
  };
  auto modelFile = model();
  if (!modelFile) {
    end();
    return dialogs.finish(t, failure(edition().noUpscaler));
  }
  engineProcess->writeLine(dumpJson({{"id", "t"}, {"op", "upscale"}, {"init", input.string()},
                                     {"out", output.string()}, {"model", modelFile->string()}}));
  auto start = Clock::current().now();
  listener->signal.wait(secs(600));
  end();

  std::optional<Json> final;
  {
    std::lock_guard guard(listener->mutex);
    final = listener->final;
  }
  if (final && jsonBool(*final, "ok") == true) {
    if (auto result = readFile(output, kResultLimit)) {
      log("AI Enhance: " + formatInt(picture->width) + "x" + formatInt(picture->height) + " x4 in " +
          formatFixed(toSeconds(Clock::current().now() - start), 1) + " s");
      return dialogs.finish(t, {{"ok", true}, {"done", true}, {"png", base64Encode(*result)}});
    }
  }
  dialogs.finish(t, failure(final ? jsonString(*final, "msg").value_or(kNoPicture) : kNoPicture));
}

}  // namespace vd::files::AI
