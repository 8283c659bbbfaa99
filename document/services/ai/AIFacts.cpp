#include "common/Defaults.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "document/base/Edition.h"
#include "document/base/Settings.h"
#include "document/services/ai/AI.h"
#include "document/services/models/Packs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vd::files::AI {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kModelJsonLimit = 1 << 20;

}  // namespace

fs::path mendoFolder() {
  auto chosen = Defaults::forProgram(settings().bundleID).string(kMendoFolderSetting);
  if (chosen && fs::path(*chosen).is_absolute()) return *chosen;
  return kMendoFolder;
}

fs::path engine() {
  const auto& env = settings().ENV;
  if (auto it = env.find("QIV_TEST_ENGINE"); it != env.end()) return it->second;
  return mendoFolder() / "bin/velm-gen";
}

bool engineRuns() { return platform::MachineProbe::current()->runs(engine()); }

std::optional<std::string> engineProblem(const std::string& lead) {
  const fs::path program = engine();
  std::error_code ec;
  if (!fs::exists(program, ec))
    return lead + " Velk Mendo's AI engine, which is not installed: there is no program at " + program.string() + ".";
  if (!engineRuns())
    return lead + " Velk Mendo's AI engine, but " + program.string() + " is not a program this computer can run.";
  return std::nullopt;
}

fs::path work() { return Paths::caches(); }

std::optional<platform::GpuMemory> gpu() { return platform::MachineProbe::current()->gpu(); }

int64_t wholeNumber(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;  // inside the 64-bit range, far beyond any size
  return int64_t(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

fs::path userModels() { return Paths::library() / "Application Support/Velk/Velk Mendo/models"; }

fs::path sharedModels() { return mendoFolder() / "models"; }

std::vector<fs::path> modelFolders(const std::string& kind) {
  fs::path user = edition().modelDownloads ? Packs::home() : userModels();
  return {user / kind, sharedModels() / kind};
}

std::optional<fs::path> model() {
  for (const fs::path& folder : modelFolders("upscale")) {
    auto text = readFile(folder / "model.json", kModelJsonLimit);
    if (!text) continue;
    auto json = parseJsonObject(*text);
    if (!json) continue;
    const Json* files = jsonArray(*json, "files");
    if (!files) continue;
    bool allObjects = true;
    for (const Json& entry : *files) allObjects = allObjects && entry.is_object();
    if (!allObjects) continue;
    for (const Json& entry : *files) {
      if (jsonString(entry, "role") != "upscale4") continue;
      auto name = jsonString(entry, "name");
      if (!name || name->find('/') != std::string::npos) continue;
      fs::path candidate = folder / *name;
      int64_t actual = Packs::size(candidate);
      auto bytes = jsonNumber(entry, "bytes");
      if (actual < 0 || !bytes || wholeNumber(*bytes) != actual) continue;
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> upscaleProblem() {
  if (auto problem = engineProblem("AI Enhance uses")) return problem;
  if (!model()) return edition().noUpscaler;
  if (auto memory = gpu(); memory && memory->used + 2000000000.0 > memory->limit)
    return "The graphics memory is nearly full - close Velk Mendo's drawing or other heavy apps, then try again.";
  return std::nullopt;
}

std::optional<Picture> flatten(const Picture& picture) {
  uint64_t pixels = uint64_t(picture.width) * picture.height;
  if (pixels == 0 || picture.rgba.size() != pixels * 4) return std::nullopt;
  Picture out{picture.width, picture.height, false, Pixels::zeroed(pixels * 4)};
  if (out.rgba.empty()) return std::nullopt;
  for (uint64_t i = 0; i < pixels * 4; i += 4) {
    unsigned a = picture.rgba[i + 3];
    for (int k = 0; k < 3; ++k) {
      unsigned c = picture.rgba[i + k];
      // Over white: c·a + 255·(1 − a), with c already multiplied by a when premultiplied.
      unsigned covered = picture.premultiplied ? c : (c * a + 127) / 255;
      out.rgba[i + k] = uint8_t(std::min(255u, covered + (255 - a)));
    }
    out.rgba[i + 3] = 255;
  }
  return out;
}

}  // namespace vd::files::AI
