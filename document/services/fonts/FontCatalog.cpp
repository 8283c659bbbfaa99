/*
 * Answers questions about the installed fonts through fontconfig: all faces, one by PostScript
 * name, a family's members, the best match and the fallback order. Each query builds a pattern,
 * and the faces found pass one filter that turns them into plain facts. Listings are then sorted
 * by file and stripped of repeated names, while matches keep fontconfig's order of preference. The
 * returned facts are copies, so they outlive the fontconfig objects.
 */
#include "document/services/fonts/FontCatalog.h"

#include "common/Text.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace vd::files::Fonts {

namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;

void initialise() {
  static std::once_flag once;
  std::call_once(once, [] { FcInit(); });
}

std::optional<std::string> text(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(value));
}

double number(FcPattern* p, const char* object, double fallback) {
  double d = 0;
  if (FcPatternGetDouble(p, object, 0, &d) == FcResultMatch) return d;
  int i = 0;
  if (FcPatternGetInteger(p, object, 0, &i) == FcResultMatch) return i;
  return fallback;
}

// The facts of a TrueType or CFF face that is not a variable font's default pattern; none for
// anything else.
std::optional<FaceFacts> accepted(FcPattern* p) {
  auto format = text(p, FC_FONTFORMAT);
  if (!format || (*format != "TrueType" && *format != "CFF")) return std::nullopt;
  FcBool variable = FcFalse;
  if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) return std::nullopt;
  FaceFacts f;
  auto file = text(p, FC_FILE);
  auto ps = text(p, FC_POSTSCRIPT_NAME);
  if (!file || !ps || ps->empty()) return std::nullopt;
  f.file = *file;
  f.postScriptName = *ps;
  int index = 0;
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  f.index = unsigned(index);
  f.family = text(p, FC_FAMILY).value_or("");
  f.style = text(p, FC_STYLE).value_or("");
  // Converts from fontconfig's scale to OpenType's: 80 becomes 400 and 200 becomes 700.
  f.weightClass = FcWeightToOpenTypeDouble(number(p, FC_WEIGHT, FC_WEIGHT_REGULAR));
  // Roman is 0, and both italic and oblique are above it.
  f.italic = number(p, FC_SLANT, FC_SLANT_ROMAN) > FC_SLANT_ROMAN;
  FcCharSet* chars = nullptr;
  // Listings that did not ask for the character set skip this, so the field keeps its default
  // there.
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch && chars)
    f.arabicLetters = FcCharSetHasChar(chars, 0x0627) && FcCharSetHasChar(chars, 0x0644) &&
                      FcCharSetHasChar(chars, 0x0628);
  return f;
}

bool byLocation(const FaceFacts& a, const FaceFacts& b) {
  return std::tie(a.file, a.index) < std::tie(b.file, b.index);
}

// Accepted faces of a list, sorted by location, the first of each PostScript name kept.
std::vector<FaceFacts> canonical(FcFontSet* set) {
  std::vector<FaceFacts> faces;
  for (int i = 0; set && i < set->nfont; ++i)
    if (auto f = accepted(set->fonts[i])) faces.push_back(std::move(*f));
  // Sorting first makes the kept face independent of the order fontconfig lists them in: of two
  // files with the same PostScript name, the one with the earlier path stays.
  std::stable_sort(faces.begin(), faces.end(), byLocation);
  std::vector<FaceFacts> out;
  std::map<std::string, bool> seen;
  for (auto& f : faces)
    if (seen.emplace(f.postScriptName, true).second) out.push_back(std::move(f));
  return out;
}

FontSet list(FcPattern* pattern, bool withCharset) {
  initialise();
  // The list of names ends at the first null, so without the character set the conditional null
  // ends it early.
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT,
                       FC_FONTFORMAT, FC_VARIABLE, withCharset ? FC_CHARSET : nullptr, nullptr));
  return FontSet(FcFontList(nullptr, pattern, objects.get()));
}

// A pattern holding one literal string value: what fontconfig's pattern syntax would make of
// the text never comes into play. Outside text with a NUL or invalid UTF-8 is refused.
Pattern literal(const char* object, std::string_view value) {
  if (value.find('\0') != std::string_view::npos || !isValidUTF8(value)) return nullptr;
  Pattern p(FcPatternCreate());
  // A string_view need not end in NUL, which the C call requires.
  std::string owned(value);
  if (!p || !FcPatternAddString(p.get(), object, reinterpret_cast<const FcChar8*>(owned.c_str()))) return nullptr;
  return p;
}

}  // namespace

// Orders by weight, then upright before italic, as false sorts before true: 400, 400 italic, 700.
bool memberBefore(const FaceFacts& a, const FaceFacts& b) {
  return std::tie(a.weightClass, a.italic, a.style, a.postScriptName) <
         std::tie(b.weightClass, b.italic, b.style, b.postScriptName);
}

std::vector<FaceFacts> installedFaces() {
  Pattern all(FcPatternCreate());
  FontSet set = list(all.get(), true);
  return canonical(set.get());
}

std::optional<FaceFacts> faceByPostScriptName(std::string_view name) {
  Pattern p = literal(FC_POSTSCRIPT_NAME, name);
  if (!p) return std::nullopt;
  FontSet set = list(p.get(), false);
  // fontconfig ignores case when it compares strings, so the exact name is checked again.
  for (auto& f : canonical(set.get()))
    if (f.postScriptName == name) return f;
  return std::nullopt;
}

std::vector<FaceFacts> familyMembers(std::string_view family) {
  Pattern p = literal(FC_FAMILY, family);
  if (!p) return {};
  FontSet set = list(p.get(), false);
  std::vector<FaceFacts> out;
  // The family fact is a face's first family name, so a face that has this family only as a later
  // name is left out.
  for (auto& f : canonical(set.get()))
    if (f.family == family) out.push_back(std::move(f));
  std::stable_sort(out.begin(), out.end(), memberBefore);
  return out;
}

namespace {

// fontconfig's preference order for a pattern, accepted faces only.
std::vector<FaceFacts> sorted(FcPattern* p, bool trim) {
  initialise();
  // FcFontSort works on a pattern completed by the configuration's rules and the defaults, so both
  // steps come first.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FontSet set(FcFontSort(nullptr, p, trim ? FcTrue : FcFalse, nullptr, &result));
  std::vector<FaceFacts> out;
  // Not passed through canonical(), whose sorting by file would destroy the order of preference.
  for (int i = 0; set && i < set->nfont; ++i)
    if (auto f = accepted(set->fonts[i])) out.push_back(std::move(*f));
  return out;
}

}  // namespace

std::optional<FaceFacts> bestMatch(std::string_view family) {
  Pattern p = literal(FC_FAMILY, family);
  if (!p) return std::nullopt;
  // fontconfig ranks the other fonts too, so an unknown family still gets a face if an accepted
  // one exists.
  auto faces = sorted(p.get(), false);
  if (faces.empty()) return std::nullopt;
  return faces.front();
}

std::vector<FaceFacts> fallbackOrder(const FaceFacts& primary) {
  Pattern p = literal(FC_FAMILY, primary.family);
  if (!p) return {};
  // The weight goes back to fontconfig's scale, 700 to 200, before the query.
  FcPatternAddDouble(p.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(primary.weightClass));
  FcPatternAddInteger(p.get(), FC_SLANT, primary.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Trimming drops fonts that add no characters to those before them.
  return sorted(p.get(), true);
}

}  // namespace vd::files::Fonts
