/*
 * Turns a line into the runs to draw from left to right. The text is cut into paragraphs, each
 * goes through one reused ICU object, and the runs are gathered in paragraph order or its reverse.
 * An ICU error gives an empty result, not a partial one.
 */
#include "document/services/fonts/BidiRuns.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace vd::files::Fonts {

namespace {

struct BidiFree {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Where each paragraph ends, as ICU divides text: after each paragraph separator, a carriage
// return followed by a line feed counting as one.
std::vector<size_t> paragraphEnds(const std::u16string& text) {
  std::vector<size_t> ends;
  for (size_t k = 0; k < text.size(); ++k) {
    if (u_charDirection(text[k]) != U_BLOCK_SEPARATOR) continue;
    // The pair ends after the line feed: "a\r\nb" gives the ends 3 and 4.
    if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') continue;
    ends.push_back(k + 1);
  }
  // The last paragraph may lack a separator; text that ends with one gets no extra empty
  // paragraph.
  if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
  return ends;
}

}  // namespace

std::vector<BidiRun> bidiRuns(const std::u16string& text, bool rtl) {
  if (text.empty() || text.size() > size_t(INT32_MAX)) return {};
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiFree> bidi(ubidi_openSized(int32_t(text.size()), 0, &error));
  if (!bidi || U_FAILURE(error)) return {};

  std::vector<std::vector<BidiRun>> paragraphs;
  size_t start = 0;
  for (size_t end : paragraphEnds(text)) {
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data() + start), int32_t(end - start),
                  rtl ? 1 : 0, nullptr, &error);
    int32_t count = U_SUCCESS(error) ? ubidi_countRuns(bidi.get(), &error) : 0;
    if (U_FAILURE(error)) return {};
    std::vector<BidiRun>& runs = paragraphs.emplace_back();
    for (int32_t r = 0; r < count; ++r) {
      int32_t runStart = 0, runLength = 0;
      bool backward = ubidi_getVisualRun(bidi.get(), r, &runStart, &runLength) == UBIDI_RTL;
      // ICU counts from the paragraph's start, so the offset is added to get a position in the
      // line.
      runs.push_back(BidiRun{start + size_t(runStart), size_t(runLength), backward});
    }
    start = end;
  }
  if (rtl) std::reverse(paragraphs.begin(), paragraphs.end());
  std::vector<BidiRun> out;
  for (const auto& runs : paragraphs) out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

}  // namespace vd::files::Fonts
