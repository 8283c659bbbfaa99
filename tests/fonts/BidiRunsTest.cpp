#include "document/services/fonts/BidiRuns.h"

#include <unicode/ubidi.h>

#include <gtest/gtest.h>

#include <memory>

namespace vd::files {
namespace {

// Laid out paragraph by paragraph, a line reads in the order ICU gives the whole line, and each
// code unit goes the same way: for lines with no paragraph separator, with one, with several in
// a row, with a carriage return and line feed, with embeddings and isolates left open across one.
TEST(BidiRuns, SameOrderAsTheWholeLine) {
  const std::u16string texts[] = {
      u"",
      u"abc",
      u"\u05D0\u05D1 ab 12",
      u"\u05D0\u05D1 ab\u2029\u05D2\u05D3 cd",
      u"ab \u05D0\u05D1\u2029cd \u05D2\u05D3",
      u"ab\r\ncd\u001D\u05D0\u0085\u0661\u0662 x",
      u"\u2029\u2029\u05D0\u2029\u2029",
      u"\u202Bab \u05D0\u2029cd\u202C \u05D1",
      u"\u2067ab\u2029\u05D0\u2069 \u05D1",
      u"\r\r\n\n\u001C\u001E",
  };
  for (const auto& text : texts) {
    for (bool rtl : {false, true}) {
      const auto length = int32_t(text.size());
      std::vector<int32_t> order;
      std::vector<bool> backward(text.size());
      for (const auto& run : Fonts::bidiRuns(text, rtl)) {
        for (size_t i = 0; i < run.length; ++i) {
          size_t k = run.backward ? run.start + run.length - 1 - i : run.start + i;
          order.push_back(int32_t(k));
          backward[k] = run.backward;
        }
      }
      UErrorCode error = U_ZERO_ERROR;
      std::unique_ptr<UBiDi, void (*)(UBiDi*)> whole(ubidi_open(), ubidi_close);
      ubidi_setPara(whole.get(), reinterpret_cast<const UChar*>(text.data()), length, rtl ? 1 : 0, nullptr, &error);
      std::vector<int32_t> want(text.size());
      if (length) ubidi_getVisualMap(whole.get(), want.data(), &error);
      ASSERT_TRUE(U_SUCCESS(error));
      EXPECT_EQ(order, want) << "text " << &text - texts << (rtl ? " rtl" : " ltr");
      const UBiDiLevel* levels = length ? ubidi_getLevels(whole.get(), &error) : nullptr;
      for (int32_t k = 0; k < length; ++k)
        EXPECT_EQ(backward[size_t(k)], (levels[k] & 1) == 1) << "text " << &text - texts << " unit " << k;
    }
  }
}

}  // namespace
}  // namespace vd::files
