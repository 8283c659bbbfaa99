#include "document/services/fonts/Fonts.h"
#include "document/services/fonts/FontRequest.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

namespace vd::files::Fonts {

int css(int64_t w) {
  if (w < 0) return 400;
  if (w >= 12) return 900;
  static constexpr int table[12] = {100, 100, 100, 200, 300, 400, 500, 500, 600, 700, 800, 900};
  return table[w];
}

int managerWeight(double weightClass) {
  // The font manager's weight of each CSS weight from 100 to 900.
  static constexpr int table[9] = {2, 3, 4, 5, 6, 8, 9, 10, 11};
  double hundreds = std::isfinite(weightClass) ? std::round(weightClass / 100) : 4;
  return table[int(std::clamp(hundreds, 1.0, 9.0)) - 1];
}

namespace {

// The face that stands in for "Helvetica", looked up once: what fontconfig gives for that name
// does not change while the program runs.
std::shared_ptr<const FontFace> helvetica() {
  static const auto* face = new std::shared_ptr<const FontFace>([] {
    auto facts = bestMatch("Helvetica");
    return facts ? FontFace::open(*facts) : nullptr;
  }());
  return *face;
}

// A family's members, looked up once for each installed family; like the stand-in above, what
// fontconfig lists for a name does not change while the program runs. Names of no installed
// family are not kept, so outside names cannot grow the map.
std::vector<FaceFacts> members(const std::string& family) {
  static std::mutex lock;
  static auto* known = new std::map<std::string, std::vector<FaceFacts>, std::less<>>;
  {
    std::lock_guard hold(lock);
    if (auto found = known->find(family); found != known->end()) return found->second;
  }
  auto listed = familyMembers(family);
  if (listed.empty()) return listed;
  std::lock_guard hold(lock);
  return known->emplace(family, std::move(listed)).first->second;
}

}  // namespace

std::optional<Font> ctFont(const std::optional<std::string>& ps, const std::optional<std::string>& family,
                           int64_t weight, bool italic, double size) {
  if (ps && !ps->empty())
    if (auto face = FontFace::byPostScriptName(*ps)) return Font{face, size};
  if (family && !family->empty()) {
    // Weights far outside CSS's range all score alike; clamping keeps the sums finite.
    int64_t wanted = std::clamp<int64_t>(weight, -1'000'000, 1'000'000);
    const FaceFacts* best = nullptr;
    int64_t bestScore = 0;
    auto candidates = members(*family);
    for (const auto& m : candidates) {
      int64_t score = std::llabs(css(managerWeight(m.weightClass)) - wanted) + (m.italic != italic ? 1000 : 0);
      if (!best || score < bestScore) best = &m, bestScore = score;
    }
    if (best)
      if (auto face = FontFace::open(*best)) return Font{face, size};
  }
  if (auto face = helvetica()) return Font{face, size};
  return std::nullopt;
}

bool rtl(std::string_view text, std::string_view dir) {
  if (dir == "rtl") return true;
  if (dir == "ltr") return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;
    if (RTL.contains(char32_t(c))) return true;
    if (LTR.contains(char32_t(c))) return false;
  }
  return false;
}

double requestSize(const Json& request) { return std::clamp(finiteNumber(request, "size", 12), 0.0, kMaxSize); }

}  // namespace vd::files::Fonts
