/*
 * Finds the drawing model and decides whether a drawing can run. Folders are tried in order until
 * one has a model.json whose three needed files are present at their stated sizes; the result
 * serves both as the engine's start configuration and as the sign that the model is installed. The
 * status record and the drawing job go through the same check, so they draw on the same reasons.
 */
#include "common/Files.h"
#include "document/base/Edition.h"
#include "document/base/Settings.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "document/services/models/Packs.h"
#include "platform/Services.h"

#include <algorithm>
#include <string_view>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kModelJsonLimit = 1 << 20;

// The three model files of one folder with the folder's engine options; nothing when the folder
// does not hold them all with their exact sizes.
std::optional<Json> configIn(const fs::path& folder) {
  auto text = readFile(folder / "model.json", kModelJsonLimit);
  if (!text) return std::nullopt;
  auto json = parseJsonObject(*text);
  if (!json) return std::nullopt;
  const Json* files = jsonArray(*json, "files");
  if (!files) return std::nullopt;
  for (const Json& entry : *files)
    if (!entry.is_object()) return std::nullopt;
  Json result = Json::object();
  for (const Json& entry : *files) {
    auto role = jsonString(entry, "role");
    // Entries with other roles are passed over without a check of their files.
    if (role != "diffusion_model" && role != "llm" && role != "vae") continue;
    auto name = jsonString(entry, "name");
    if (!name || name->find('/') != std::string::npos) return std::nullopt;
    fs::path file = folder / *name;
    auto bytes = jsonNumber(entry, "bytes");
    int64_t actual = Packs::size(file);
    // A file still short of its stated size, such as one half copied, rejects the folder.
    if (!bytes || actual < 0 || AI::wholeNumber(*bytes) != actual) return std::nullopt;
    result[*role] = fs::absolute(file).string();
  }
  if (!result.contains("diffusion_model") || !result.contains("llm") || !result.contains("vae")) return std::nullopt;
  // Options are added after the paths, so an option with the same key replaces the earlier value.
  if (const Json* engine = jsonObject(*json, "engine"))
    for (auto it = engine->begin(); it != engine->end(); ++it) result[it.key()] = it.value();
  return result;
}

bool running(std::string_view bundleID) {
  for (const auto& app : platform::services().workspace->runningApplications())
    if (app.bundleID == bundleID) return true;
  return false;
}

}  // namespace

std::vector<fs::path> Drawer::dirs() { return AI::modelFolders("text-to-image"); }

std::optional<Json> Drawer::config() {
  for (const fs::path& folder : dirs())
    if (auto found = configIn(folder)) return found;
  return std::nullopt;
}

std::optional<std::string> Drawer::problem(bool loaded) {
  if (auto problem = AI::engineProblem("AI Vector draws with")) return problem;
  if (!config()) return edition().noDrawModel;
  // A loaded engine already has its memory, so the check below would count that use against it.
  if (loaded) return std::nullopt;
  // With a limit of 16000000000, 5000000000 in use comes exactly to the limit and passes; anything
  // more is refused. Without a reading, the check is skipped.
  if (auto memory = AI::gpu(); memory && memory->used + 11000000000.0 > memory->limit) {
    const auto& ids = edition().mendoIDs;
    bool mendo = std::any_of(ids.begin(), ids.end(), running);
    return std::string("The graphics memory is nearly full") +
           (mendo ? " - Velk Mendo's AI is holding it: quit Velk Mendo (or wait until it lets go), then try again."
                  : " - close other heavy apps, then try again.");
  }
  return std::nullopt;
}

Json Drawer::status() { return shared().statusRecord(); }

Json Drawer::statusRecord() {
  bool loaded;
  {
    std::lock_guard guard(lock_);
    loaded = proc_ && loaded_;
  }
  auto why = problem(loaded);
  if (!why) return {{"ok", true}, {"loaded", loaded}};
  Json record = {{"ok", false}, {"why", *why}};
  bool mayOffer = AI::engineRuns() || settings().ENV.count("QIV_TEST_OFFER");
  // An offer is made only if the files are missing, since a download would not cure another
  // problem such as full memory.
  if (edition().modelDownloads && mayOffer && !config()) {
    if (auto offer = Packs::offer("draw")) record["get"] = *offer;
    else record["why"] = "AI Vector needs FLUX.2 [klein]. Update Velk Mendo to 1.20 or later, which downloads it from its makers.";
  }
  return record;
}

}  // namespace vd::files
