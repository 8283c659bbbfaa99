#include "document/services/fonts/LineLayout.h"

#include "document/services/fonts/BidiRuns.h"
#include "document/services/fonts/StreamSafe.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace vd::files::Fonts {

namespace {

struct BufferFree {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

// A character a face must have a glyph for; ignorables and controls are set whatever the face.
bool needsGlyph(UChar32 c) {
  return !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && u_charType(c) != U_CONTROL_CHAR;
}

bool coversCluster(const FontFace& face, const std::u16string& text, size_t start, size_t end) {
  for (size_t i = start; i < end;) {
    UChar32 c;
    U16_NEXT(text.data(), i, end, c);
    if (needsGlyph(c) && !face.covers(char32_t(c))) return false;
  }
  return true;
}

// The face for one character cluster: the style's own when it has every glyph, else the first
// fallback that has them all, else the style's own (its missing-glyph box stands in).
const FontFace* faceFor(const FontFace& primary, const std::u16string& text, size_t start, size_t end) {
  if (coversCluster(primary, text, start, end)) return &primary;
  for (const auto& fallback : primary.fallbacks())
    if (coversCluster(*fallback, text, start, end)) return fallback.get();
  return &primary;
}

// The script of every code unit; characters common to all scripts and combining marks take the
// script of what precedes them, or at the start of what follows.
std::vector<UScriptCode> scripts(const std::u16string& text) {
  std::vector<UScriptCode> out(text.size(), USCRIPT_COMMON);
  UScriptCode last = USCRIPT_COMMON;
  size_t firstResolved = text.size();
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode sc = uscript_getScript(c, &error);
    if (U_FAILURE(error)) sc = USCRIPT_COMMON;
    if (sc != USCRIPT_COMMON && sc != USCRIPT_INHERITED && sc != USCRIPT_UNKNOWN) {
      last = sc;
      if (firstResolved == text.size()) firstResolved = start;
    }
    for (size_t k = start; k < i; ++k) out[k] = last;
  }
  if (firstResolved < text.size())
    for (size_t k = 0; k < firstResolved; ++k) out[k] = out[firstResolved];
  return out;
}

hb_script_t hbScript(UScriptCode code) {
  const char* name = uscript_getShortName(code);
  return name ? hb_script_from_string(name, -1) : HB_SCRIPT_COMMON;
}

// A stretch of one visual run with one style, face and script.
struct Segment {
  size_t start, end;
  size_t style;
  const FontFace* face;
  UScriptCode script;
};

}  // namespace

void cutLine(std::u16string& text) {
  if (text.size() <= kMaxLineUnits) return;
  size_t keep = kMaxLineUnits;
  if (U16_IS_LEAD(text[keep - 1])) --keep;
  text.resize(keep);
}

std::vector<size_t> clusterEnds(const std::u16string& text) {
  struct BreakFree {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
  };
  // Opening a break iterator loads its rules; each thread keeps one and only sets new text.
  thread_local std::unique_ptr<UBreakIterator, BreakFree> clusters = [] {
    UErrorCode error = U_ZERO_ERROR;
    UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &error);
    return std::unique_ptr<UBreakIterator, BreakFree>(U_SUCCESS(error) ? opened : nullptr);
  }();
  std::vector<size_t> ends;
  const auto length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
  UErrorCode error = U_ZERO_ERROR;
  if (clusters) ubrk_setText(clusters.get(), reinterpret_cast<const UChar*>(text.data()), length, &error);
  if (clusters && U_SUCCESS(error)) {
    ubrk_first(clusters.get());
    for (int32_t end = ubrk_next(clusters.get()); end != UBRK_DONE; end = ubrk_next(clusters.get()))
      ends.push_back(size_t(end));
  }
  // Without an iterator every code unit counts as its own cluster.
  if (ends.empty() || ends.back() != size_t(length)) {
    ends.clear();
    for (int32_t i = 1; i <= length; ++i) ends.push_back(size_t(i));
  }
  if (clusters) {
    error = U_ZERO_ERROR;
    ubrk_setText(clusters.get(), nullptr, 0, &error);
  }
  return ends;
}

std::u16string utf16(std::string_view text) {
  std::u16string out;
  if (text.empty() || text.size() > size_t(INT32_MAX)) return out;
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &error);
  out.resize(size_t(length));
  error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, nullptr, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) out.clear();
  return out;
}

LaidLine layOut(const std::vector<TextPiece>& pieces, bool rtl) {
  LaidLine line;
  std::vector<size_t> pieceOf;
  for (size_t p = 0; p < pieces.size() && line.text.size() < kMaxLineUnits; ++p) {
    size_t take = std::min(pieces[p].text.size(), kMaxLineUnits - line.text.size());
    // Never keep half of a surrogate pair.
    if (take < pieces[p].text.size() && take > 0 && U16_IS_LEAD(pieces[p].text[take - 1])) --take;
    line.text.append(pieces[p].text, 0, take);
    pieceOf.insert(pieceOf.end(), take, p);
  }
  if (line.text.empty()) return line;

  // What is laid out and shaped is the line in the stream-safe form; glyphs point back into
  // the line's own text.
  const StreamSafeText safe = streamSafe(line.text);
  const std::u16string& text = safe.text;
  const auto length = int32_t(text.size());
  std::vector<size_t> styleOf(text.size());
  for (size_t k = 0; k < text.size(); ++k) styleOf[k] = pieceOf[safe.original(k)];

  // The face of every code unit, chosen per character cluster.
  std::vector<const FontFace*> faceOf(text.size());
  size_t start = 0;
  for (size_t end : clusterEnds(text)) {
    const FontFace& primary = *pieces[styleOf[start]].style.font.face;
    const FontFace* face = faceFor(primary, text, start, end);
    std::fill(faceOf.begin() + std::ptrdiff_t(start), faceOf.begin() + std::ptrdiff_t(end), face);
    start = end;
  }
  std::vector<UScriptCode> scriptOf = scripts(text);

  std::unique_ptr<hb_buffer_t, BufferFree> buffer(hb_buffer_create());
  double pen = 0;
  auto shapeSegment = [&](const Segment& s, bool backward) {
    const TextStyle& style = pieces[s.style].style;
    hb_buffer_clear_contents(buffer.get());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()), length, unsigned(s.start),
                        int(s.end - s.start));
    hb_buffer_set_direction(buffer.get(), backward ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), hbScript(s.script));
    hb_feature_t noKerning{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(s.face->hbFont(), buffer.get(), style.kern ? &noKerning : nullptr, style.kern ? 1 : 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    double scale = style.font.size / s.face->unitsPerEm();
    double extra = style.kern.value_or(0) + style.tracking;
    for (unsigned i = 0; i < count; ++i) {
      double advance = pos[i].x_advance * scale;
      if (i + 1 == count || info[i + 1].cluster != info[i].cluster) advance += extra;
      const uint32_t cluster = info[i].cluster;
      bool blank = info[i].codepoint == 0 && cluster < text.size() && u_charType(text[cluster]) == U_CONTROL_CHAR;
      line.glyphs.push_back(PlacedGlyph{s.face, style.font.size, info[i].codepoint, pen + pos[i].x_offset * scale,
                                        pos[i].y_offset * scale, advance, uint32_t(safe.original(cluster)), blank});
      pen += advance;
    }
  };

  for (const BidiRun& run : bidiRuns(text, rtl)) {
    std::vector<Segment> segments;
    // Each inserted joiner begins a segment: HarfBuzz lets a joiner between marks of one class be
    // passed over, and would look back over the whole run of marks for each of them.
    auto joiner = std::lower_bound(safe.joiners.begin(), safe.joiners.end(), run.start);
    for (size_t k = run.start; k < run.start + run.length; ++k) {
      const bool atJoiner = joiner != safe.joiners.end() && *joiner == k;
      if (atJoiner) ++joiner;
      if (!atJoiner && !segments.empty() && segments.back().style == styleOf[k] && segments.back().face == faceOf[k] &&
          segments.back().script == scriptOf[k]) {
        segments.back().end = k + 1;
      } else {
        segments.push_back(Segment{k, k + 1, styleOf[k], faceOf[k], scriptOf[k]});
      }
    }
    if (run.backward) {
      for (auto s = segments.rbegin(); s != segments.rend(); ++s) shapeSegment(*s, true);
    } else {
      for (const auto& s : segments) shapeSegment(s, false);
    }
  }
  line.width = pen;
  return line;
}

}  // namespace vd::files::Fonts
