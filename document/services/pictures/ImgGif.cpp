// The first frame of a GIF, drawn on a transparent canvas. The frame's palette indices are the
// only buffer (pages that the data never reaches cost nothing, and the frame is held to
// kMaxWorkBytes); the canvas goes out row by row, so a file of a few bytes that declares a large
// canvas stays cheap.
#include "document/services/pictures/ImgDecoders.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vd::files::Img::detail {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool has(size_t n) const { return data_.size() - pos_ >= n; }
  uint8_t byte() { return has(1) ? uint8_t(data_[pos_++]) : 0; }
  uint16_t little16() {
    uint16_t lo = byte();
    return uint16_t(lo | byte() << 8);
  }
  std::string_view take(size_t n) {
    n = std::min(n, data_.size() - pos_);
    auto out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // Skips a chain of sub-blocks up to its empty terminator.
  bool skipBlocks() {
    while (has(1)) {
      uint8_t n = byte();
      if (n == 0) return true;
      if (!has(n)) return false;
      pos_ += n;
    }
    return false;
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Reads the LZW codes of an image's sub-blocks, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(Reader& in) : in_(in) {}
  // The next code of `bits` bits; nothing once the data ends.
  std::optional<uint32_t> next(int bits) {
    while (count_ < bits) {
      if (left_ == 0) {
        if (ended_ || !in_.has(1) || (left_ = in_.byte()) == 0) {
          ended_ = true;
          return std::nullopt;
        }
      }
      if (!in_.has(1)) {
        ended_ = true;
        return std::nullopt;
      }
      buffer_ |= uint32_t(in_.byte()) << count_;
      count_ += 8;
      --left_;
    }
    uint32_t code = buffer_ & ((1u << bits) - 1);
    buffer_ >>= bits;
    count_ -= bits;
    return code;
  }

 private:
  Reader& in_;
  uint32_t buffer_ = 0;
  int count_ = 0;
  uint8_t left_ = 0;
  bool ended_ = false;
};

struct Frame {
  uint32_t x, y, width, height;
  bool interlaced;
  const uint8_t* palette;  // 3 bytes per entry
  uint32_t colours;
  int transparent;  // index, or -1
};

// The rows of an interlaced frame come in four passes.
constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};

uint32_t passOf(uint32_t row) { return row % 8 == 0 ? 0 : row % 8 == 4 ? 1 : row % 4 == 2 ? 2 : 3; }

// Places the frame's indices in order, following the passes of an interlaced frame, and knows
// afterwards which pixels the data reached.
class Painter {
 public:
  Painter(uint8_t* indices, const Frame& f) : indices_(indices), f_(f) {}
  bool done() const { return row_ >= f_.height; }
  void put(uint8_t index) {
    if (done()) return;
    indices_[size_t(row_) * f_.width + x_] = index;
    if (++x_ < f_.width) return;
    x_ = 0;
    if (!f_.interlaced) {
      ++row_;
      return;
    }
    row_ += kStep[pass_];
    while (row_ >= f_.height && pass_ < 3) row_ = kStart[++pass_];
  }
  // How many pixels of the frame's `row` the data reached.
  uint32_t reached(uint32_t row) const {
    if (done()) return f_.width;
    uint32_t pass = f_.interlaced ? passOf(row) : 0;
    if (pass != uint32_t(pass_)) return pass < uint32_t(pass_) ? f_.width : 0;
    return row < row_ ? f_.width : row == row_ ? x_ : 0;
  }

 private:
  uint8_t* indices_;
  const Frame& f_;
  uint32_t x_ = 0, row_ = 0;
  int pass_ = 0;
};

// Decodes the frame's LZW data onto the canvas; a stream that ends early leaves the rest of the
// frame transparent.
void paint(Reader& in, Painter& painter, int minBits) {
  const uint32_t clear = 1u << minBits, end = clear + 1;
  std::array<uint16_t, 4096> prefix{};
  std::array<uint8_t, 4096> suffix{}, first{};
  std::array<uint8_t, 4096> stack{};
  for (uint32_t i = 0; i < clear; ++i) suffix[i] = first[i] = uint8_t(i);
  CodeReader codes(in);
  int bits = minBits + 1;
  uint32_t next = clear + 2;
  int64_t prev = -1;
  while (!painter.done()) {
    auto code = codes.next(bits);
    if (!code || *code == end) return;
    if (*code == clear) {
      bits = minBits + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    uint32_t c = *code;
    if (prev < 0) {
      if (c >= clear) return;
      painter.put(uint8_t(c));
      prev = c;
      continue;
    }
    if (c > next || (c == next && next >= 4096)) return;  // damaged: keep what was drawn
    // The string of `c` (or, for the code being defined, that of `prev` and its first byte).
    size_t n = 0;
    uint32_t walk = c == next ? uint32_t(prev) : c;
    uint8_t lead = first[walk];
    if (c == next) stack[n++] = lead;
    while (walk >= clear) {
      stack[n++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[n++] = uint8_t(walk);
    while (n > 0) painter.put(stack[--n]);
    if (next < 4096) {
      prefix[next] = uint16_t(prev);
      suffix[next] = lead;
      first[next] = first[prev];
      ++next;
      if (next == (1u << bits) && bits < 12) ++bits;
    }
    prev = c;
  }
}

// The canvas, one row at a time: transparent where the frame is not or its data did not reach.
bool emit(Rows& rows, Size canvas, const Frame& frame, const uint8_t* indices, const Painter& painter) {
  if (!rows.start(canvas, false, {})) return false;
  std::vector<uint8_t> line(size_t(canvas.width) * 4);
  for (uint32_t y = 0; y < canvas.height; ++y) {
    std::fill(line.begin(), line.end(), 0);
    if (y >= frame.y && y - frame.y < frame.height) {
      uint32_t row = y - frame.y, reached = painter.reached(row);
      const uint8_t* in = indices + size_t(row) * frame.width;
      for (uint32_t x = 0; x < reached; ++x) {
        uint8_t index = in[x];
        if (int(index) == frame.transparent || index >= frame.colours) continue;
        uint8_t* px = line.data() + (size_t(frame.x) + x) * 4;
        px[0] = frame.palette[index * 3];
        px[1] = frame.palette[index * 3 + 1];
        px[2] = frame.palette[index * 3 + 2];
        px[3] = 255;
      }
    }
    if (!rows.row(line.data())) return false;
  }
  return true;
}

}  // namespace

bool decodeGif(std::string_view data, Rows& rows) {
  Reader in(data);
  if (!in.has(13)) return false;
  in.take(6);
  uint32_t width = in.little16(), height = in.little16();
  uint8_t flags = in.byte();
  in.take(2);  // background colour and aspect ratio: the canvas starts transparent
  if (!readable({width, height})) return false;
  std::string_view global;
  if (flags & 0x80) {
    global = in.take(size_t(3) << ((flags & 7) + 1));
    if (global.size() != size_t(3) << ((flags & 7) + 1)) return false;
  }
  int transparent = -1;
  while (in.has(1)) {
    uint8_t tag = in.byte();
    if (tag == 0x21) {
      uint8_t label = in.byte();
      uint8_t size = in.byte();
      std::string_view block = in.take(size);
      if (block.size() != size) return false;
      if (label == 0xF9 && size >= 4) transparent = (block[0] & 1) ? int(uint8_t(block[3])) : -1;
      if (size != 0 && !in.skipBlocks()) return false;
      continue;
    }
    if (tag != 0x2C || !in.has(9)) return false;
    Frame frame{};
    frame.x = in.little16();
    frame.y = in.little16();
    frame.width = in.little16();
    frame.height = in.little16();
    uint8_t local = in.byte();
    frame.interlaced = local & 0x40;
    frame.transparent = transparent;
    std::string_view palette = global;
    if (local & 0x80) {
      palette = in.take(size_t(3) << ((local & 7) + 1));
      if (palette.size() != size_t(3) << ((local & 7) + 1)) return false;
    }
    int minBits = in.byte();
    if (palette.empty() || minBits < 1 || minBits > 11 || frame.x + frame.width > width ||
        frame.y + frame.height > height || uint64_t(frame.width) * frame.height > kMaxWorkBytes)
      return false;
    frame.palette = reinterpret_cast<const uint8_t*>(palette.data());
    frame.colours = uint32_t(palette.size() / 3);
    Size canvas{width, height};
    if (rows.want(canvas).area() == 0) return false;
    Pixels indices = Pixels::zeroed(std::max<size_t>(1, size_t(frame.width) * frame.height));
    if (indices.empty()) return false;
    Painter painter(indices.data(), frame);
    if (frame.width > 0 && frame.height > 0) paint(in, painter, minBits);
    return emit(rows, canvas, frame, indices.data(), painter);
  }
  return false;
}

}  // namespace vd::files::Img::detail
