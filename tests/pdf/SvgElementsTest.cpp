#include "document/pdf/SvgElements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vd::test {
namespace {

using files::SvgElements;

// Elements of many sizes, enough to fill several blocks, with one long enough to be kept as it
// came; marks at the starts and ends of elements wherever they fall among the blocks.
TEST(SvgElements, TextAndMarksComeOutInOrder) {
  for (std::string separator : {"", "\n"}) {
    SvgElements list(separator);
    std::string text, expected;
    std::map<uint64_t, std::string> marks;
    auto mark = [&](const std::string& m) {
      marks[text.size()] += m;
      expected += m;
    };
    for (int i = 0; i < 3000; ++i) {
      size_t length = i == 1500 ? size_t{3} << 20 : size_t(1 + (i * 7919) % 300);
      std::string element(length, char('a' + i % 26));
      if (!list.empty()) {
        text += separator;
        expected += separator;
      }
      ASSERT_EQ(list.nextStart(), text.size());
      if (i % 7 == 0) mark("<g" + std::to_string(i) + ">");
      text += element;
      expected += element;
      list.add(std::move(element));
      ASSERT_EQ(list.size(), text.size());
      if (i % 11 == 0) mark("</g>");
    }
    std::string written = "head";
    list.moveInto(written, marks);
    EXPECT_TRUE(written == "head" + expected) << "separator " << separator.size();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
  }
}

}  // namespace
}  // namespace vd::test
