#include "document/pdf/PathData.h"

#include "document/pdf/PDFToSVG.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vd::files {
namespace {

// A rectangle, the longest text one call writes, takes five letters, eight numbers and four spaces.
constexpr size_t kRoom = 5 + 8 * PDFToSVG::kNumChars + 4;
// The text keeps room for the element written around it as well, so that painting takes the text
// and writes the element in place, without a second copy of a long path.
constexpr size_t kSpare = kRoom + 256;

// Past a megabyte the text grows fourfold, not twofold: a long path is copied fewer times, and
// room not yet written takes address space, not memory.
size_t grownCapacity(const std::string& text) {
  size_t factor = text.capacity() > (size_t{1} << 20) ? 4 : 2;
  return std::max(factor * text.capacity(), text.size() + kSpare);
}

char* pointText(char* at, Point p) {
  at = PDFToSVG::writeNum(at, p.x);
  *at++ = ' ';
  return PDFToSVG::writeNum(at, p.y);
}

}  // namespace

uint64_t Path::growth() const {
  if (data_.capacity() - data_.size() >= kSpare) return 0;
  return grownCapacity(data_) - data_.capacity();
}

void Path::makeRoom() {
  if (data_.capacity() - data_.size() < kSpare) data_.reserve(grownCapacity(data_));
}

void Path::add(Point p) {
  // A point that is no number spoils the whole box, so that callers see it as not finite.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite_ = false;
  bounds_ = bounds_.unionWith(Rect{p.x, p.y, 0, 0, false});
}

void Path::segment(char verb, Point p) {
  makeRoom();
  char text[1 + 2 * PDFToSVG::kNumChars + 1];
  text[0] = verb;
  data_.append(text, pointText(text + 1, p));
  add(p);
}

void Path::moveTo(Point p) {
  segment('M', p);
  start_ = p;
  closed_ = false;
}

void Path::lineTo(Point p) { segment('L', p); }

void Path::curveTo(Point c1, Point c2, Point p) {
  makeRoom();
  char text[1 + 6 * PDFToSVG::kNumChars + 5];
  text[0] = 'C';
  char* end = pointText(text + 1, c1);
  *end++ = ' ';
  end = pointText(end, c2);
  *end++ = ' ';
  data_.append(text, pointText(end, p));
  add(c1);
  add(c2);
  add(p);
}

void Path::rectangle(Point p0, Point p1, Point p2, Point p3) {
  makeRoom();
  char text[kRoom];
  char* end = text;
  char letter = 'M';
  for (Point p : {p0, p1, p2, p3}) {
    *end++ = letter;
    end = pointText(end, p);
    add(p);
    letter = 'L';
  }
  *end++ = 'Z';
  data_.append(text, end);
  start_ = p0;
  closed_ = true;
}

void Path::close() {
  if (data_.empty() || closed_) return;
  makeRoom();
  data_ += 'Z';
  closed_ = true;
}

std::string Path::takeData() {
  std::string data = std::move(data_);
  *this = Path();
  return data;
}

Rect Path::box() const { return finite_ ? bounds_ : Rect{NAN, NAN, NAN, NAN, false}; }

}  // namespace vd::files
