/*
 * Draws a glyph as path data on first request and hands the same record to later callers until
 * newer ones push it out. glyphOutline looks in the shared store, draws on a miss with no lock
 * held, then offers the result to the store. The list keeps the order of use and the map points
 * into it, so neither a hit nor an eviction searches the list.
 */
#include "document/services/fonts/GlyphOutlines.h"

#include "common/JsonWriter.h"
#include "document/services/fonts/GlyphPath.h"

#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace vd::files::Fonts {

namespace {

struct Key {
  // Compared by address: another face at a reused address would get the old one's outlines.
  const FontFace* face;
  uint64_t sizeBits;  // the size's bits: sizes that differ at all are different entries
  uint32_t glyph;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.face);
    h = h * 1000003 ^ std::hash<uint64_t>()(k.sizeBits);
    return h * 1000003 ^ k.glyph;
  }
};

// A map entry, a list node and the shared record, roughly.
constexpr size_t kEntryOverhead = 160;

class Outlines {
 public:
  std::shared_ptr<const GlyphOutline> find(const Key& key) {
    std::lock_guard lock(lock_);
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    // Splicing moves the node without invalidating the iterator the map holds.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  void put(const Key& key, std::shared_ptr<const GlyphOutline> outline) {
    const size_t bytes = outline->d.size() + kEntryOverhead;
    // Without this, an oversized outline would empty the list and the loop below would read its
    // missing last entry.
    if (bytes > kGlyphOutlineBytes) return;
    std::lock_guard lock(lock_);
    if (index_.count(key)) return;  // another thread drew it first
    while (bytes_ + bytes > kGlyphOutlineBytes) {
      bytes_ -= order_.back().second->d.size() + kEntryOverhead;
      // The map entry goes first because its key is read from the node.
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    bytes_ += bytes;
    order_.emplace_front(key, std::move(outline));
    index_.emplace(key, order_.begin());
  }

 private:
  using Entries = std::list<std::pair<Key, std::shared_ptr<const GlyphOutline>>>;
  std::mutex lock_;  // never held while a glyph is drawn
  size_t bytes_ = 0;
  Entries order_;  // most recently used first
  std::unordered_map<Key, Entries::iterator, KeyHash> index_;
};

Outlines& outlines() {
  static auto* kept = new Outlines;
  return *kept;
}

}  // namespace

std::shared_ptr<const GlyphOutline> glyphOutline(const FontFace& face, double size, uint32_t glyph) {
  Key key{&face, 0, glyph};
  std::memcpy(&key.sizeBits, &size, sizeof size);
  if (auto kept = outlines().find(key)) return kept;
  Path path;
  const double scale = size / face.unitsPerEm();
  // The negative fourth factor turns y downwards: at size 12 and 1000 units per em, (500, 700)
  // becomes (6, -8.4).
  path.addGlyph(face, glyph, Affine{scale, 0, 0, -scale, 0, 0});
  std::string d;
  appendJsonString(d, svgD(path));
  auto drawn = std::make_shared<const GlyphOutline>(GlyphOutline{std::move(d), path.size()});
  outlines().put(key, drawn);
  return drawn;
}

}  // namespace vd::files::Fonts
