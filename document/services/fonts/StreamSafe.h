// Text put in the stream-safe form of Unicode normalization (UAX #15): wherever more than 30
// non-starters would follow one another, U+034F COMBINING GRAPHEME JOINER is put between them.
// A non-starter is counted by its full compatibility decomposition, as the format defines it.
//
// Shaping looks back over a run of marks for the character they sit on, so a run of many
// thousands costs the square of its length; in this form no run is longer than 30, and the line
// layout shapes from each inserted joiner on apart (see LineLayout.cpp). The joiners are the
// layout's own: positions handed back to callers are mapped to the text they gave.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vd::files::Fonts {

inline constexpr size_t kMaxNonStarters = 30;

struct StreamSafeText {
  std::u16string text;
  std::vector<size_t> joiners;  // where a joiner was put into `text`, ascending

  // The index in the given text of the code unit at `index` of `text`; an inserted joiner gives
  // that of the character after it.
  size_t original(size_t index) const;
};

StreamSafeText streamSafe(const std::u16string& text);

}  // namespace vd::files::Fonts
