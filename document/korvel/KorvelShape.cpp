/*
 * Splits a line of text into styled pieces for shaping. Without small capitals the line is one
 * piece; otherwise each cluster goes through smallCapital(), and neighbours with the same answer
 * are joined.
 */
#include "document/korvel/KorvelShape.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace vd::files::Fonts {

namespace {

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Full case mapping in the root locale (so the user's language never changes the text).
std::u16string mapped(CaseMap map, const std::u16string& text) {
  auto* source = reinterpret_cast<const UChar*>(text.data());
  UErrorCode error = U_ZERO_ERROR;
  // The first call has no buffer and only measures, as the length can change: "straße" has 6
  // units, "STRASSE" 7. It leaves an overflow error, which must be reset or the second call would
  // do nothing.
  int32_t length = map(nullptr, 0, source, int32_t(text.size()), "", &error);
  std::u16string out(size_t(std::max(length, 0)), u'\0');
  error = U_ZERO_ERROR;
  map(reinterpret_cast<UChar*>(out.data()), length, source, int32_t(text.size()), "", &error);
  return U_FAILURE(error) ? text : out;
}

}  // namespace

std::optional<std::u16string> smallCapital(const std::u16string& cluster) {
  std::u16string upper = mapped(u_strToUpper, cluster);
  if (upper == cluster) return std::nullopt;
  bool lowercase = false;
  size_t i = 0;
  UChar32 c;
  U16_NEXT(cluster.data(), i, cluster.size(), c);
  if (i == cluster.size()) lowercase = u_hasBinaryProperty(c, UCHAR_LOWERCASE);
  // Catches clusters of several scalars, such as "e" with a combining accent. The titlecase letter
  // "ǅ" fails both tests and stays as it is.
  if (!lowercase) lowercase = mapped(u_strToLower, cluster) == cluster;
  return lowercase ? std::optional(upper) : std::nullopt;
}

std::vector<TextPiece> korvelPieces(const Json& request, const FontRequest& keys, const Font& font, double amount,
                                    const std::u16string& text) {
  TextStyle base{font, std::nullopt, amount};
  if (jsonString(request, "kern") == "0") base.kern = 0;
  if (!jsonBool(request, "small").value_or(false) || text.empty()) return {TextPiece{text, base}};

  TextStyle small = base;
  // Small capitals use 0.7 of the size, so 10 becomes 7. If no such font is found, they keep the
  // base font.
  if (auto smallFont = ctFont(keys.ps, keys.family, keys.weight, keys.italic, keys.size * 0.7)) small.font = *smallFont;
  std::vector<TextPiece> pieces;
  std::vector<bool> kinds;  // whether each piece is set small
  size_t start = 0;
  // For example, "Abc1" gives "A" in the base style, "BC" set small and "1" in the base style.
  for (size_t end : clusterEnds(text)) {
    std::u16string cluster = text.substr(start, end - start);
    auto capital = smallCapital(cluster);
    bool isSmall = capital.has_value();
    // Neighbours of one kind share a piece, so that they are shaped as one run.
    if (!pieces.empty() && kinds.back() == isSmall) {
      pieces.back().text += isSmall ? *capital : cluster;
    } else {
      pieces.push_back(TextPiece{isSmall ? *capital : cluster, isSmall ? small : base});
      kinds.push_back(isSmall);
    }
    start = end;
  }
  return pieces;
}

}  // namespace vd::files::Fonts
