#include "common/ByteOrder.h"
#include "common/Paths.h"
#include "document/services/fonts/ByteCache.h"
#include "document/services/fonts/FontTables.h"
#include "document/services/fonts/Fonts.h"

#include <algorithm>
#include <filesystem>
#include <list>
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

// Files of recently asked faces on disk, each held open once, the most recently asked first; a
// file that leaves stays on disk only while answers still send it.
constexpr size_t kKeptFiles = 32;
constexpr uint64_t kKeptFileBytes = uint64_t(256) << 20;

struct Kept {
  std::string name;
  OpenFile file;
  bool cff = false;
};

std::mutex keptLock;   // guards kept() only
std::mutex buildLock;  // held while a file is built and kept

std::list<Kept>& kept() {
  static auto* files = new std::list<Kept>;
  return *files;
}

// Keeps a file built for `name` first, in place of an earlier one, within the bounds.
void keep(std::string name, OpenFile file, bool cff) {
  std::erase_if(kept(), [&](const Kept& k) { return k.name == name; });
  kept().push_front(Kept{std::move(name), std::move(file), cff});
  uint64_t bytes = 0;
  for (const Kept& k : kept()) bytes += k.file.size();
  while (kept().size() > 1 && (kept().size() > kKeptFiles || bytes > kKeptFileBytes)) {
    bytes -= kept().back().file.size();
    kept().pop_back();
  }
}

// A copy of the kept file for `name`; none when there is none (or no descriptor is left).
std::optional<File> keptFile(std::string_view name) {
  std::lock_guard lock(keptLock);
  auto found = std::find_if(kept().begin(), kept().end(), [&](const Kept& k) { return k.name == name; });
  if (found == kept().end()) return std::nullopt;
  kept().splice(kept().begin(), kept(), found);
  auto copy = found->file.duplicate();
  if (!copy) return std::nullopt;
  return File{found->cff, std::move(copy), {}};
}

// The font file of the face, built anew from its tables.
std::optional<std::string> built(std::string_view postScriptName) {
  auto face = FontFace::byPostScriptName(postScriptName);
  if (!face) return std::nullopt;
  auto tables = faceTables(face->hbFace());
  if (!tables || tables->tables.empty()) return std::nullopt;
  return sfnt(tables->cff, std::move(tables->tables));
}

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
  auto file = built(postScriptName);
  if (!file) return std::nullopt;
  // A file the cache would not keep is not copied for it.
  if (file->size() <= kDataCacheBytes) {
    std::lock_guard lock(dataLock);
    dataCache().put(std::string(postScriptName), *file);
  }
  return file;
}

std::optional<File> file(std::string_view postScriptName) {
  if (auto copy = keptFile(postScriptName)) return copy;
  // One file is built at a time: many clients asking for a face at once wait for its one file
  // instead of each building the bytes in memory.
  std::lock_guard building(buildLock);
  if (auto copy = keptFile(postScriptName)) return copy;
  auto bytes = built(postScriptName);
  if (!bytes) return std::nullopt;
  const bool cff = isCFF(*bytes);
  std::error_code ignored;
  std::filesystem::create_directories(Paths::caches(), ignored);
  auto disk = OpenFile::unnamed(Paths::caches(), *bytes);
  std::optional<OpenFile> copy = disk ? disk->duplicate() : std::nullopt;
  if (!copy) return File{cff, std::nullopt, std::move(*bytes)};
  std::lock_guard lock(keptLock);
  keep(std::string(postScriptName), std::move(*disk), cff);
  return File{cff, std::move(copy), {}};
}

}  // namespace vd::files::Fonts
