/*
 * Reads a zip archive in two stages. Opening finds the end record, follows it to the central
 * directory and turns each record there into an entry, refusing the whole archive if one does not
 * fit. Reading an entry then goes to its local header, only to locate the data, and checks the
 * expanded result against the size and CRC the directory gave. Failures come back as an empty
 * optional.
 */
#include "document/trace/ZipReader.h"

#include <zlib.h>

#include <algorithm>

namespace vd::files {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Hosts whose external attributes carry a Unix file mode in their upper half.
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostOSX = 19;
// The upper four bits of a Unix mode give the file type: mode 0120777 masked with this is 0120000,
// a symbolic link.
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kTypeLink = 0120000;

// Zip numbers are little-endian: bytes 50 4b read as 0x4b50. The caller must have checked the
// range, as indexing a string_view does not.
uint16_t u16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t u32(std::string_view b, size_t at) {
  return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

// The end-of-central-directory record: the last signature within reach of the end (its comment
// is at most 65535 bytes long) whose comment ends exactly at the end of the bytes.
std::optional<size_t> endRecord(std::string_view b) {
  if (b.size() < kEndSize) return std::nullopt;
  size_t last = b.size() - kEndSize;
  size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  // Counts down from `last` to `first` inclusive; testing before the decrement lets the unsigned
  // index stop at 0. In a 30-byte archive without a comment, `last` is 8 and 8 + 22 + 0 = 30
  // matches.
  for (size_t at = last + 1; at-- > first;)
    if (u32(b, at) == kEndSignature && at + kEndSize + u16(b, at + 20) == b.size()) return at;
  return std::nullopt;
}

}  // namespace

std::optional<ZipReader> ZipReader::open(std::string_view archive, Limits limits) {
  auto end = endRecord(archive);
  if (!end) return std::nullopt;
  const size_t e = *end;
  uint16_t disk = u16(archive, e + 4), directoryDisk = u16(archive, e + 6);
  uint16_t onDisk = u16(archive, e + 8), count = u16(archive, e + 10);
  uint32_t directorySize = u32(archive, e + 12), directoryOffset = u32(archive, e + 16);
  // Split archives and ZIP64 (marked by all-ones fields) are not read.
  if (disk != 0 || directoryDisk != 0 || onDisk != count || count == 0xFFFF || directorySize == 0xFFFFFFFF ||
      directoryOffset == 0xFFFFFFFF)
    return std::nullopt;
  if (count > limits.maxEntries) return std::nullopt;
  // The sum is made in 64 bits, as two 32-bit fields could wrap around and pass.
  if (uint64_t(directoryOffset) + directorySize > e) return std::nullopt;

  ZipReader reader(archive, limits);
  reader.entries_.reserve(count);
  size_t at = directoryOffset;
  const size_t directoryEnd = size_t(directoryOffset) + directorySize;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + kCentralSize > directoryEnd || u32(archive, at) != kCentralSignature) return std::nullopt;
    uint16_t madeBy = u16(archive, at + 4);
    uint16_t flags = u16(archive, at + 8);
    size_t nameLength = u16(archive, at + 28), extraLength = u16(archive, at + 30),
           commentLength = u16(archive, at + 32);
    uint32_t external = u32(archive, at + 38);
    // Records vary in length: a 10-byte name with no extra field or comment puts the next one 56
    // bytes on.
    size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > directoryEnd) return std::nullopt;
    Entry entry;
    entry.name = std::string(archive.substr(at + kCentralSize, nameLength));
    entry.method = u16(archive, at + 10);
    entry.crc = u32(archive, at + 16);
    entry.packedSize = u32(archive, at + 20);
    entry.size = u32(archive, at + 24);
    entry.headerOffset = u32(archive, at + 42);
    entry.encrypted = (flags & 1) != 0;
    uint8_t host = uint8_t(madeBy >> 8);
    // The host is tested first because other systems give these upper bits no such meaning.
    entry.link = (host == kHostUnix || host == kHostOSX) && ((external >> 16) & kTypeMask) == kTypeLink;
    entry.folder = !entry.name.empty() && entry.name.back() == '/';
    reader.entries_.push_back(std::move(entry));
    at = next;
  }
  return reader;
}

const ZipReader::Entry* ZipReader::find(std::string_view name) const {
  for (const auto& entry : entries_)
    if (entry.name == name && !entry.link && !entry.folder) return &entry;
  return nullptr;
}

std::optional<std::string> ZipReader::read(const Entry& entry) const {
  if (entry.link || entry.folder || entry.encrypted) return std::nullopt;
  if (entry.method != kStored && entry.method != kDeflated) return std::nullopt;
  // All-ones sizes stand for ZIP64 fields.
  if (entry.size == 0xFFFFFFFF || entry.packedSize == 0xFFFFFFFF) return std::nullopt;
  // Checked before the output is allocated, so a declared size cannot claim more memory than the
  // limit allows.
  if (entry.size > limits_.maxEntryBytes) return std::nullopt;
  // The quotient is a whole number, and a packed size of 0 counts as 1 to avoid dividing by zero.
  // With the default limits, 2 MiB packed into 10 KiB gives 204 and is refused; packed into 11 KiB
  // it gives 186 and passes.
  if (entry.size > limits_.ratioGraceBytes && entry.size / std::max<uint64_t>(entry.packedSize, 1) >= limits_.maxRatio)
    return std::nullopt;

  const uint64_t h = entry.headerOffset;
  if (h + kLocalSize > archive_.size() || u32(archive_, h) != kLocalSignature) return std::nullopt;
  // The local header has its own name and extra lengths, which may differ from the directory's, so
  // the data's start must be worked out from these.
  const uint64_t start = h + kLocalSize + u16(archive_, h + 26) + u16(archive_, h + 28);
  if (start + entry.packedSize > archive_.size()) return std::nullopt;
  std::string_view packed = archive_.substr(start, entry.packedSize);

  std::string out;
  if (entry.method == kStored) {
    if (entry.packedSize != entry.size) return std::nullopt;
    out.assign(packed);
  } else {
    // One byte of room beyond the declared size tells a stream that runs longer.
    out.resize(entry.size + 1);
    z_stream z{};
    // Negative window bits select raw deflate, since zip data carries no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // A stream that is cut short or outgrows the buffer stops making progress, which zlib reports
    // as Z_BUF_ERROR, so the loop ends.
    int status = Z_OK;
    while (status == Z_OK) status = inflate(&z, Z_NO_FLUSH);
    const uint64_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || produced != entry.size) return std::nullopt;
    // Drops the spare byte, which would otherwise enter the CRC.
    out.resize(entry.size);
  }
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size()));
  if (uint32_t(crc) != entry.crc) return std::nullopt;
  return out;
}

}  // namespace vd::files
