// Reads arbitrary bytes as a font file's first face and rebuilds a file from its tables, as
// GET /font/ does for an installed face. The tables taken must lie apart inside the input, and the
// rebuilt file must be no larger than they are with their directory, and must give back every one
// of them byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <hb.h>

#include "document/services/fonts/FontTables.h"
#include "document/services/fonts/Fonts.h"

namespace {

std::string_view table(hb_face_t* face, hb_tag_t tag, hb_blob_t*& blob) {
  blob = hb_face_reference_table(face, tag);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob, &length);
  return bytes ? std::string_view(bytes, length) : std::string_view();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace Fonts = vd::files::Fonts;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), unsigned(size), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  if (auto tables = Fonts::faceTables(face)) {
    size_t bytes = 0;
    for (const auto& [tag, content] : tables->tables) bytes += content.size();
    if (bytes > size) __builtin_trap();
    if (auto file = Fonts::sfnt(tables->cff, tables->tables)) {
      if (file->size() > 12 + 19 * tables->tables.size() + bytes) __builtin_trap();
      if (Fonts::isCFF(*file) != tables->cff) __builtin_trap();
      hb_blob_t* copy = hb_blob_create(file->data(), unsigned(file->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
      hb_face_t* rebuilt = hb_face_create(copy, 0);
      hb_blob_destroy(copy);
      for (const auto& [tag, content] : tables->tables) {
        hb_blob_t* held = nullptr;
        if (table(rebuilt, tag, held) != content) __builtin_trap();
        hb_blob_destroy(held);
      }
      hb_face_destroy(rebuilt);
    } else if (!tables->tables.empty() && tables->tables.size() <= 4095) {
      __builtin_trap();
    }
  }
  hb_face_destroy(face);
  return 0;
}
