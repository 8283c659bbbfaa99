/*
 * Builds the JSON list of installed font families and keeps it for the rest of the process. Faces
 * are grouped by family name, put in member order and turned into records; later callers get a
 * copy of the stored list.
 */
#include "document/services/fonts/Fonts.h"

#include "common/Text.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vd::files::Fonts {

namespace {

std::mutex listLock;  // guards listCache only; no font call is made while it is held
std::optional<Json> listCache;

Json buildList() {
  std::map<std::string, std::vector<FaceFacts>> families;  // sorted by name
  for (auto& face : installedFaces()) {
    if (startsWith(face.family, ".") || startsWith(face.family, "LastResort") || face.family.empty()) continue;
    families[face.family].push_back(std::move(face));
  }
  Json list = Json::array();
  for (auto& [name, faces] : families) {
    std::stable_sort(faces.begin(), faces.end(), memberBefore);
    Json records = Json::array();
    for (const auto& face : faces) {
      // The weight is snapped to a CSS step by way of the font manager's scale: 350 rounds to 4
      // hundreds, maps to 5 and comes back as 400.
      records.push_back({{"ps", face.postScriptName},
                         {"style", face.style},
                         {"weight", css(managerWeight(face.weightClass))},
                         {"italic", face.italic},
                         {"web", !startsWith(face.file, visible)}});
    }
    list.push_back({{"name", name}, {"arabic", faces.front().arabicLetters}, {"faces", std::move(records)}});
  }
  return list;
}

}  // namespace

Json list() {
  {
    std::lock_guard lock(listLock);
    if (listCache) return *listCache;
  }
  Json built = buildList();
  std::lock_guard lock(listLock);
  // Threads that arrive together may each build the list; the last one to finish leaves its copy.
  listCache = built;
  return built;
}

}  // namespace vd::files::Fonts
