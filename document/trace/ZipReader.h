// Reading single entries of a zip archive held in memory, for packages that come from another
// program (PowerPoint's clipboard package): nothing is unpacked to disk, so no entry name ever
// becomes a path and no link inside the archive is ever followed.
//
// The archive is checked before anything is expanded: its central directory must lie inside the
// bytes, hold at most `maxEntries` entries and use neither ZIP64 nor encryption. An entry is read
// only when it is a plain file (links and folders are not), stored or deflated, at most
// `maxEntryBytes` long, and, when longer than `ratioGraceBytes`, expands at most `maxRatio` times
// its packed size. Expansion stops at the declared size, so an entry that lies about its size
// costs no more than the size it declares; an entry whose bytes or CRC-32 differ from its header
// is not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class ZipReader {
 public:
  struct Limits {
    size_t maxEntries = 4096;
    uint64_t maxEntryBytes = uint64_t(80) << 20;
    uint64_t maxRatio = 200;
    uint64_t ratioGraceBytes = uint64_t(1) << 20;
  };

  struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    uint64_t headerOffset = 0;
    bool encrypted = false;
    bool link = false;    // a symbolic link as the archiving system recorded it
    bool folder = false;  // a name ending in "/"
  };

  // Reads the central directory; nothing when the bytes are no zip archive within the limits.
  // The archive's bytes must outlive the reader.
  static std::optional<ZipReader> open(std::string_view archive, Limits limits);

  // The entries in the central directory's order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The first plain-file entry of that name.
  const Entry* find(std::string_view name) const;
  // The expanded bytes of a plain-file entry; nothing when it cannot be read within the limits.
  std::optional<std::string> read(const Entry& entry) const;

 private:
  ZipReader(std::string_view archive, Limits limits) : archive_(archive), limits_(limits) {}
  std::string_view archive_;
  Limits limits_;
  std::vector<Entry> entries_;
};

}  // namespace vd::files
