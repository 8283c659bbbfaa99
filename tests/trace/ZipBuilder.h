// Zip archives built byte for byte in tests, including the forms a hostile package uses: links,
// names that climb out, sizes that lie, deflated data with a huge ratio.
#pragma once

#include "common/ByteOrder.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vd::test {

struct ZipItem {
  std::string name;
  std::string content;
  bool deflate = false;
  // A symbolic link made on a Unix host; the content is the link's target.
  bool link = false;
  // Stated in the headers in place of the real expanded size, when set.
  int64_t declaredSize = -1;
};

inline std::string deflateRaw(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string zipArchive(const std::vector<ZipItem>& items) {
  std::string out, directory;
  for (const auto& item : items) {
    std::string packed = item.deflate ? deflateRaw(item.content) : item.content;
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(item.content.data()), uInt(item.content.size())));
    uint32_t size = item.declaredSize >= 0 ? uint32_t(item.declaredSize) : uint32_t(item.content.size());
    uint16_t method = item.deflate ? 8 : 0;
    uint32_t offset = uint32_t(out.size());
    // The fields the local and the directory header share, from "version needed" to the extra
    // field's length.
    auto describe = [&](std::string& to) {
      appendLittleEndian(to, 20, 2);
      appendLittleEndian(to, 0, 2);
      appendLittleEndian(to, method, 2);
      appendLittleEndian(to, 0, 4);
      appendLittleEndian(to, crc, 4);
      appendLittleEndian(to, uint32_t(packed.size()), 4);
      appendLittleEndian(to, size, 4);
      appendLittleEndian(to, uint32_t(item.name.size()), 2);
      appendLittleEndian(to, 0, 2);
    };
    appendLittleEndian(out, 0x04034b50, 4);
    describe(out);
    out += item.name;
    out += packed;

    appendLittleEndian(directory, 0x02014b50, 4);
    appendLittleEndian(directory, 3 << 8 | 20, 2);  // made on Unix
    describe(directory);
    appendLittleEndian(directory, 0, 2);  // comment
    appendLittleEndian(directory, 0, 2);  // disk
    appendLittleEndian(directory, 0, 2);  // internal attributes
    appendLittleEndian(directory, uint32_t(item.link ? 0120777 : 0100644) << 16, 4);
    appendLittleEndian(directory, offset, 4);
    directory += item.name;
  }
  uint32_t directoryOffset = uint32_t(out.size());
  out += directory;
  appendLittleEndian(out, 0x06054b50, 4);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, uint32_t(items.size()), 2);
  appendLittleEndian(out, uint32_t(items.size()), 2);
  appendLittleEndian(out, uint32_t(directory.size()), 4);
  appendLittleEndian(out, directoryOffset, 4);
  appendLittleEndian(out, 0, 2);
  return out;
}

}  // namespace vd::test
