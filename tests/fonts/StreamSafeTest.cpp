#include "document/services/fonts/StreamSafe.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

std::u16string times(size_t n, std::u16string_view piece) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::u16string kAcute = u"\u0301";  // combining class 230

// Where joiners go: a run of non-starters, counted by full compatibility decomposition, never
// grows past 30; the text around them stays as given and every position maps back into it.
TEST(StreamSafe, JoinersBreakRunsOfMoreThanThirtyNonStarters) {
  struct Case { const char* name; std::u16string text; std::vector<size_t> joiners; } cases[] = {
      {"empty", u"", {}},
      {"no marks", u"abc", {}},
      {"30 marks on a letter", u"a" + times(30, kAcute), {}},
      {"31 marks on a letter", u"a" + times(31, kAcute), {31}},
      {"61 marks: a joiner every 30", u"a" + times(61, kAcute), {31, 62}},
      {"31 marks on nothing", times(31, kAcute), {30}},
      {"a letter ends a run", u"a" + times(20, kAcute) + u"b" + times(20, kAcute), {}},
      {"a joiner given ends a run", u"a" + times(20, kAcute) + u"\u034F" + times(20, kAcute), {}},
      {"marks of several classes", u"a" + times(16, u"\u0316") + times(15, kAcute), {31}},
      {"a mark that decomposes into two", u"a" + times(29, kAcute) + u"\u0344", {30}},
      {"the same with room for both", u"a" + times(28, kAcute) + u"\u0344", {}},
      {"a starter whose compatibility form is a mark", u"a" + times(30, kAcute) + u"\uFF9E", {31}},
      {"a letter decomposing into a letter and two marks", u"\u1E69" + times(29, kAcute), {29}},
      {"the same with room", u"\u1E69" + times(28, kAcute), {}},
      {"a syllable decomposing into letters", u"\uAC00" + times(30, kAcute), {}},
      {"marks beyond the first plane", times(31, u"\U0001D165"), {60}},
      {"a lone surrogate is a starter", times(20, kAcute) + u'\xD800' + times(20, kAcute), {}},
  };
  for (const auto& c : cases) {
    auto safe = Fonts::streamSafe(c.text);
    EXPECT_EQ(safe.joiners, c.joiners) << c.name;
    ASSERT_EQ(safe.text.size(), c.text.size() + c.joiners.size()) << c.name;
    for (size_t k = 0, j = 0; k < safe.text.size(); ++k) {
      bool joiner = j < safe.joiners.size() && safe.joiners[j] == k;
      if (joiner) ++j;
      ASSERT_LT(safe.original(k), c.text.size()) << c.name << " " << k;
      EXPECT_EQ(safe.original(k), k - j + (joiner ? 1 : 0)) << c.name << " " << k;
      EXPECT_EQ(safe.text[k], joiner ? u'\u034F' : c.text[safe.original(k)]) << c.name << " " << k;
    }
  }
}

}  // namespace
}  // namespace vd::files
