#include "common/ByteOrder.h"
#include "document/services/fonts/ByteCache.h"
#include "document/services/fonts/FontTables.h"
#include "document/services/fonts/Fonts.h"

#include <algorithm>
#include <mutex>

namespace vd::files::Fonts {

namespace {

// Recently built files; a CJK collection's face alone can be 20 MB.
constexpr size_t kDataCacheBytes = size_t(64) << 20;

std::mutex dataLock;  // guards the cache only; no font call is made while it is held

ByteCache& dataCache() {
  static auto* cache = new ByteCache(kDataCacheBytes);
  return *cache;
}

uint32_t checksum(std::string_view bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < bytes.size() ? uint8_t(bytes[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

size_t padded(size_t n) { return (n + 3) & ~size_t(3); }

}  // namespace

std::optional<std::string> sfnt(bool cff, std::vector<std::pair<uint32_t, std::string_view>> tables) {
  // The header's 16-bit searchRange holds 16 x 2^floor(log2(numTables)).
  if (tables.empty() || tables.size() > 4095) return std::nullopt;
  std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto count = uint32_t(tables.size());
  uint32_t selector = 0;
  while ((2u << selector) <= count) ++selector;
  uint32_t range = 16u << selector;

  std::string out;
  size_t total = 12 + 16 * size_t(count);
  for (const auto& t : tables) total += padded(t.second.size());
  if (total > UINT32_MAX) return std::nullopt;
  out.reserve(total);
  appendBigEndian(out, cff ? 0x4F54544Fu : 0x00010000u, 4);
  appendBigEndian(out, count, 2);
  appendBigEndian(out, range, 2);
  appendBigEndian(out, selector, 2);
  appendBigEndian(out, count * 16 - range, 2);
  size_t offset = 12 + 16 * size_t(count);
  for (const auto& [tag, bytes] : tables) {
    appendBigEndian(out, tag, 4);
    appendBigEndian(out, checksum(bytes), 4);
    appendBigEndian(out, uint32_t(offset), 4);
    appendBigEndian(out, uint32_t(bytes.size()), 4);
    offset += padded(bytes.size());
  }
  for (const auto& t : tables) {
    out += t.second;
    out.append(padded(t.second.size()) - t.second.size(), '\0');
  }
  return out;
}

bool isCFF(std::string_view bytes) { return bytes.size() > 4 && bytes.substr(0, 4) == "OTTO"; }

std::optional<std::string> data(std::string_view postScriptName) {
  {
    std::lock_guard lock(dataLock);
    if (auto stored = dataCache().get(postScriptName)) return stored;
  }
  auto face = FontFace::byPostScriptName(postScriptName);
  if (!face) return std::nullopt;
  auto tables = faceTables(face->hbFace());
  if (!tables || tables->tables.empty()) return std::nullopt;
  auto file = sfnt(tables->cff, std::move(tables->tables));
  if (!file) return std::nullopt;
  // A file the cache would not keep is not copied for it.
  if (file->size() <= kDataCacheBytes) {
    std::lock_guard lock(dataLock);
    dataCache().put(std::string(postScriptName), *file);
  }
  return file;
}

}  // namespace vd::files::Fonts
