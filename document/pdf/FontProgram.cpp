#include "document/pdf/FontProgram.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_IDS_H

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace vd::files {
namespace {

struct Library {
  FT_Library library = nullptr;
  Library() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Library() {
    if (library) FT_Done_FreeType(library);
  }
};

struct Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

FT_CharMap charMap(FT_Face face, FT_UShort platform, FT_UShort encoding) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map->platform_id == platform && (encoding == 0xFFFF || map->encoding_id == encoding)) return map;
  }
  return nullptr;
}

// Glyph number -> "uniXXXX" (or "uXXXXX") from the program's Unicode map.
std::unordered_map<FT_UInt, std::string> unicodeNames(FT_Face face) {
  std::unordered_map<FT_UInt, std::string> names;
  FT_CharMap unicode = charMap(face, TT_PLATFORM_MICROSOFT, TT_MS_ID_UNICODE_CS);
  if (!unicode || FT_Set_Charmap(face, unicode) != 0) return names;
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
    if (names.count(glyph)) continue;
    char name[16];
    std::snprintf(name, sizeof name, c > 0xFFFF ? "u%05lX" : "uni%04lX", static_cast<unsigned long>(c));
    names.emplace(glyph, name);
  }
  return names;
}

}  // namespace

std::optional<CodeNames> builtInEncoding(std::string_view program) {
  if (program.empty()) return std::nullopt;
  Library lib;
  if (!lib.library) return std::nullopt;
  Face f;
  if (FT_New_Memory_Face(lib.library, reinterpret_cast<const FT_Byte*>(program.data()), FT_Long(program.size()), 0,
                         &f.face) != 0) {
    return std::nullopt;
  }
  FT_Face face = f.face;
  // Type 1 and CFF programs: their own encoding. TrueType: the symbol map, whose codes may sit at
  // U+F000 and above, else the Macintosh Roman map.
  FT_CharMap map = charMap(face, TT_PLATFORM_ADOBE, 0xFFFF);
  bool symbol = false;
  if (!map) {
    map = charMap(face, TT_PLATFORM_MICROSOFT, TT_MS_ID_SYMBOL_CS);
    symbol = map != nullptr;
  }
  if (!map) map = charMap(face, TT_PLATFORM_MACINTOSH, TT_MAC_ID_ROMAN);
  if (!map) return std::nullopt;

  FT_UInt glyphs[256] = {};
  if (FT_Set_Charmap(face, map) != 0) return std::nullopt;
  for (FT_ULong code = 0; code < 256; ++code) {
    glyphs[code] = FT_Get_Char_Index(face, code);
    if (glyphs[code] == 0 && symbol) glyphs[code] = FT_Get_Char_Index(face, 0xF000 + code);
  }
  std::optional<std::unordered_map<FT_UInt, std::string>> fromUnicode;
  CodeNames names;
  for (size_t code = 0; code < 256; ++code) {
    FT_UInt glyph = glyphs[code];
    if (glyph == 0) continue;
    char name[128] = {};
    if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, glyph, name, sizeof name) == 0 && name[0] &&
        std::string_view(name) != ".notdef") {
      names[code] = name;
      continue;
    }
    if (!fromUnicode) fromUnicode = unicodeNames(face);
    auto found = fromUnicode->find(glyph);
    if (found != fromUnicode->end()) names[code] = found->second;
  }
  return names;
}

}  // namespace vd::files
