/*
 * Lists a face's tables as byte views and refuses the whole face when their places in the file
 * don't hold up. faceTables turns each table's address into an offset from the start of the face's
 * blob, and spansFit judges the gathered offsets together.
 */
#include "document/services/fonts/FontTables.h"

#include <algorithm>
#include <memory>

namespace vd::files::Fonts {

namespace {

struct BlobFree {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobFree>;

}  // namespace

bool spansFit(std::vector<TableSpan> spans, size_t fileSize, size_t budget) {
  // An empty span at 10 would otherwise fail against one covering 0 to 20, though it holds no
  // byte.
  std::erase_if(spans, [](const TableSpan& s) { return s.length == 0; });
  std::sort(spans.begin(), spans.end(), [](const TableSpan& a, const TableSpan& b) { return a.offset < b.offset; });
  size_t total = 0;
  size_t end = 0;  // the end of the spans before, all of them sorted below it
  for (const auto& s : spans) {
    // The length is compared with what remains after the offset, since offset + length could wrap.
    // In 100 bytes, 0+40 and 40+60 pass, while a second span at 39 fails as 39 < 40.
    if (s.offset > fileSize || s.length > fileSize - s.offset || s.offset < end) return false;
    end = s.offset + s.length;
    total += s.length;
    if (total > budget) return false;
  }
  return true;
}

std::optional<FaceTables> faceTables(hb_face_t* face, size_t budget) {
  // Tables come as pieces of this one blob, the file as the face has it.
  Blob file(hb_face_reference_blob(face));
  unsigned fileSize = 0;
  const char* fileData = hb_blob_get_data(file.get(), &fileSize);
  const auto fileStart = reinterpret_cast<uintptr_t>(fileData);

  unsigned total = hb_face_get_table_tags(face, 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(total);
  unsigned count = total;
  if (total) hb_face_get_table_tags(face, 0, &count, tags.data());
  tags.resize(count);

  FaceTables out;
  std::vector<TableSpan> spans;
  for (hb_tag_t tag : tags) {
    if (tag == HB_TAG('C', 'F', 'F', ' ') || tag == HB_TAG('C', 'F', 'F', '2')) out.cff = true;
    Blob table(hb_face_reference_table(face, tag));
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(table.get(), &length);
    if (!bytes || !length) continue;
    const auto start = reinterpret_cast<uintptr_t>(bytes);
    // A table beginning before the blob is no piece of it, and the subtraction below would wrap.
    if (!fileData || start < fileStart) return std::nullopt;
    spans.push_back(TableSpan{size_t(start - fileStart), length});
    out.tables.emplace_back(tag, std::string_view(bytes, length));
  }
  if (!spansFit(std::move(spans), fileSize, budget)) return std::nullopt;
  return out;
}

}  // namespace vd::files::Fonts
