// The tables of one face as they lie in its font file, checked before a file is built from them.
//
// A table directory may claim anything: hundreds of tables over the same bytes, or more bytes than
// the file holds. The tables are taken as views into the face's file (never copied here), and a
// face is accepted only when no two of its tables share a byte and all of them together stay
// within a budget, so what a rebuilt file holds is bounded by the font file's size and the budget.
#pragma once

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vd::files::Fonts {

// The table bytes one face may have; a large CJK face holds about 20 MB.
inline constexpr size_t kMaxFaceBytes = size_t(64) << 20;

// Where one table lies in its file.
struct TableSpan {
  size_t offset = 0;
  size_t length = 0;
};

// True when every span lies inside a file of `fileSize` bytes, no two spans share a byte, and
// together they hold at most `budget` bytes. Empty spans share nothing.
bool spansFit(std::vector<TableSpan> spans, size_t fileSize, size_t budget);

struct FaceTables {
  bool cff = false;  // the face lists 'CFF ' or 'CFF2', readable or not
  // The tables whose bytes the face gives, in directory order: views into the face's file,
  // valid while the face lives.
  std::vector<std::pair<uint32_t, std::string_view>> tables;
};

// The face's tables; none when they overlap, lie outside the face's file or exceed `budget`.
std::optional<FaceTables> faceTables(hb_face_t* face, size_t budget = kMaxFaceBytes);

}  // namespace vd::files::Fonts
