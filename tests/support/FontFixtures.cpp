#include "tests/support/FontFixtures.h"

#include "common/ByteOrder.h"
#include "common/Files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vd::test {

namespace {

uint32_t be(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// A name table (format 0, Windows Unicode English names) giving `name` as the family, full and
// PostScript name.
std::string nameTable(const std::string& name) {
  const std::pair<uint16_t, std::string> names[] = {
      {1, name}, {2, "Regular"}, {3, name}, {4, name}, {6, name}};
  std::string records, strings;
  for (const auto& [id, text] : names) {
    std::string utf16;
    for (char c : text) appendBigEndian(utf16, uint8_t(c), 2);
    appendBigEndian(records, 3, 2);
    appendBigEndian(records, 1, 2);
    appendBigEndian(records, 0x409, 2);
    appendBigEndian(records, id, 2);
    appendBigEndian(records, uint32_t(utf16.size()), 2);
    appendBigEndian(records, uint32_t(strings.size()), 2);
    strings += utf16;
  }
  std::string table;
  appendBigEndian(table, 0, 2);
  appendBigEndian(table, uint32_t(std::size(names)), 2);
  appendBigEndian(table, uint32_t(6 + records.size()), 2);
  return table + records + strings;
}

struct Record {
  uint32_t tag, offset, length;
};

// The font of both fixtures: `overlapping` tables over all the data, and a table of `padding`
// bytes when that is not 0.
std::string rebuiltFont(const std::filesystem::path& source, const std::string& postScriptName, size_t overlapping,
                        size_t padding) {
  auto original = readFile(source);
  if (!original || original->size() < 12 || be(*original, 0, 4) != 0x00010000u) return {};
  const std::string& in = *original;
  const size_t count = be(in, 4, 2);
  if (in.size() < 12 + 16 * count) return {};

  // The tables' bytes as they will lie after the new directory, 'name' replaced.
  const size_t total = count + overlapping + (padding > 0 ? 1 : 0);
  const size_t start = 12 + 16 * total;
  std::string data;
  std::vector<Record> records;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 12 + 16 * i;
    uint32_t tag = be(in, at, 4), offset = be(in, at + 8, 4), length = be(in, at + 12, 4);
    if (offset > in.size() || length > in.size() - offset) return {};
    std::string bytes = tag == 0x6E616D65u ? nameTable(postScriptName) : in.substr(offset, length);
    records.push_back({tag, uint32_t(start + data.size()), uint32_t(bytes.size())});
    data += bytes;
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  if (padding > 0) {
    records.push_back({be("zpad", 0, 4), uint32_t(start + data.size()), uint32_t(padding)});
    for (size_t i = 0; i < padding; ++i) data += char(i % 251);
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  for (size_t i = 0; i < overlapping; ++i) {
    std::string tag = "X" + std::to_string(1000 + i).substr(1);
    records.push_back({be(tag, 0, 4), uint32_t(start), uint32_t(data.size())});
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.tag < b.tag; });

  uint32_t selector = 0;
  while ((2u << selector) <= total) ++selector;
  std::string out;
  appendBigEndian(out, 0x00010000u, 4);
  appendBigEndian(out, uint32_t(total), 2);
  appendBigEndian(out, 16u << selector, 2);
  appendBigEndian(out, selector, 2);
  appendBigEndian(out, uint32_t(total * 16 - (16u << selector)), 2);
  for (const auto& r : records) {
    appendBigEndian(out, r.tag, 4);
    appendBigEndian(out, 0, 4);  // nobody checks table checksums
    appendBigEndian(out, r.offset, 4);
    appendBigEndian(out, r.length, 4);
  }
  return out + data;
}

}  // namespace

std::string overlappingTablesFont(const std::filesystem::path& source, const std::string& postScriptName,
                                  size_t overlapping) {
  return rebuiltFont(source, postScriptName, overlapping, 0);
}

std::string paddedFont(const std::filesystem::path& source, const std::string& postScriptName, size_t padding) {
  return rebuiltFont(source, postScriptName, 0, padding);
}

}  // namespace vd::test
