#include "document/services/fonts/StreamSafe.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace vd::files::Fonts {

namespace {

constexpr char16_t kJoiner = u'\u034F';

// The non-starters at the start and at the end of a character's full compatibility
// decomposition; both are the whole length when it holds no starter.
struct NonStarters {
  size_t leading = 0;
  size_t trailing = 0;
  bool starter = true;  // the decomposition holds a starter
};

NonStarters nonStarters(UChar32 c) {
  static const UNormalizer2* nfkd = [] {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* instance = unorm2_getNFKDInstance(&error);
    return U_SUCCESS(error) ? instance : nullptr;
  }();
  // The longest decomposition (U+FDFA) has 18 code points.
  UChar decomposed[64];
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = nfkd ? unorm2_getDecomposition(nfkd, c, decomposed, 64, &error) : -1;
  if (length < 0 || U_FAILURE(error)) {
    if (u_getCombiningClass(c) == 0) return {};
    return {1, 1, false};
  }
  NonStarters out{0, 0, false};
  for (int32_t i = 0; i < length;) {
    UChar32 d;
    U16_NEXT(decomposed, i, length, d);
    if (u_getCombiningClass(d) == 0) {
      out.starter = true;
      out.trailing = 0;
    } else {
      if (!out.starter) ++out.leading;
      ++out.trailing;
    }
  }
  return out;
}

}  // namespace

size_t StreamSafeText::original(size_t index) const {
  return index - size_t(std::lower_bound(joiners.begin(), joiners.end(), index) - joiners.begin());
}

StreamSafeText streamSafe(const std::u16string& text) {
  StreamSafeText out;
  out.text.reserve(text.size());
  size_t run = 0;  // non-starters in a row so far
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    NonStarters n = nonStarters(c);
    if (run + n.leading > kMaxNonStarters) {
      out.joiners.push_back(out.text.size());
      out.text += kJoiner;
      run = 0;
    }
    out.text.append(text, start, i - start);
    run = n.starter ? n.trailing : run + n.leading;
  }
  return out;
}

}  // namespace vd::files::Fonts
