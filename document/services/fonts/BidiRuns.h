// The visual runs of one line: ICU's bidirectional algorithm with a given base direction, run
// paragraph by paragraph.
//
// A line may hold paragraph separators (line feed, carriage return, U+001C..U+001E, U+0085,
// U+2029). Given the whole line, ICU grows its table of paragraphs by one entry at a time, so an
// allocator that copies on every growth (the sanitizers' does) makes thousands of them cost the
// square of their count. Each paragraph alone gives the same order: with a left-to-right base
// the paragraphs follow one another; with a right-to-left base the whole line reads backwards,
// so they come last to first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vd::files::Fonts {

struct BidiRun {
  size_t start = 0;
  size_t length = 0;
  bool backward = false;  // right to left (an odd level)
};

// The runs from left to right; none when ICU fails.
std::vector<BidiRun> bidiRuns(const std::u16string& text, bool rtl);

}  // namespace vd::files::Fonts
