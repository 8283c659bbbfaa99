// Where decoded rows go: the colour profile applied, the picture shrunk to the size wanted, and
// the result kept as a Picture or handed on row by row.
#include "document/services/pictures/ImgDecoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vd::files::Img::detail {

bool Rows::whole(Pixels pixels, Size size, bool premultiplied, std::string_view profile) {
  if (!start(size, premultiplied, profile)) return false;
  const size_t stride = size_t(size.width) * 4;
  for (uint32_t y = 0; y < size.height; ++y)
    if (!row(pixels.data() + y * stride)) return false;
  return true;
}

bool Sink::whole(Pixels pixels, Size size, bool premultiplied) {
  if (!start(size, premultiplied)) return false;
  const size_t stride = size_t(size.width) * 4;
  for (uint32_t y = 0; y < size.height; ++y)
    if (!row(pixels.data() + y * stride)) return false;
  return true;
}

bool PictureSink::start(Size size, bool premultiplied) {
  picture_.width = size.width;
  picture_.height = size.height;
  picture_.premultiplied = premultiplied;
  picture_.rgba = Pixels::zeroed(size_t(size.area()) * 4);
  rows_ = 0;
  return !picture_.rgba.empty();
}

bool PictureSink::row(const uint8_t* rgba) {
  if (rows_ >= picture_.height) return false;
  const size_t stride = size_t(picture_.width) * 4;
  std::memcpy(picture_.rgba.data() + rows_ * stride, rgba, stride);
  ++rows_;
  return true;
}

bool PictureSink::whole(Pixels pixels, Size size, bool premultiplied) {
  if (pixels.size() != size_t(size.area()) * 4) return false;
  picture_.width = size.width;
  picture_.height = size.height;
  picture_.premultiplied = premultiplied;
  picture_.rgba = std::move(pixels);
  rows_ = size.height;
  return true;
}

std::optional<Picture> PictureSink::take() {
  if (picture_.rgba.empty() || rows_ != picture_.height) return std::nullopt;
  return std::move(picture_);
}

bool readable(Size size) {
  return size.width > 0 && size.height > 0 && size.width <= kMaxSide && size.height <= kMaxSide &&
         size.area() <= kMaxSourcePixels;
}

struct Fit::State {
  std::unique_ptr<ToSRGB> colour;
  std::unique_ptr<Shrinker> shrinker;
  std::vector<uint8_t> line;  // a row with its colours converted
  Size size;
  uint32_t rows = 0;
};

Fit::Fit(uint32_t maxSide, Sink* sink) : maxSide_(maxSide), sink_(sink), state_(std::make_unique<State>()) {}

Fit::~Fit() = default;

Size Fit::want(Size full) {
  if (!readable(full)) return {};
  // Checking that the bytes decode needs no more than the smallest size a decoder can give.
  target_ = sink_ ? fitted(full, maxSide_) : Size{1, 1};
  return target_;
}

bool Fit::start(Size size, bool premultiplied, std::string_view profile) {
  if (!readable(size)) return false;
  if (target_.area() == 0) target_ = fitted(size, maxSide_);
  state_->size = size;
  state_->rows = 0;
  if (!sink_) return true;
  // A decoder never delivers less than was wanted; if it does, that size is what comes out.
  if (size.width < target_.width || size.height < target_.height) target_ = fitted(size, maxSide_);
  if (!profile.empty()) {
    state_->colour = std::make_unique<ToSRGB>(profile, premultiplied);
    state_->line.resize(size_t(size.width) * 4);
  }
  if (opaque_) sink_->opaque();
  if (size == target_) return sink_->start(size, premultiplied);
  // Colours under an alpha of 255 are the same premultiplied or not: the scaler takes the cheaper
  // way.
  state_->shrinker = std::make_unique<Shrinker>(size, target_, premultiplied || opaque_, *sink_);
  return state_->shrinker->start();
}

bool Fit::row(const uint8_t* rgba) {
  if (state_->rows >= state_->size.height) return false;
  ++state_->rows;
  if (!sink_) return true;
  if (state_->colour) {
    std::memcpy(state_->line.data(), rgba, state_->line.size());
    state_->colour->apply(state_->line.data(), state_->size.width);
    rgba = state_->line.data();
  }
  return state_->shrinker ? state_->shrinker->row(rgba) : sink_->row(rgba);
}

bool Fit::skipRest() {
  if (sink_ || state_->size.height == 0) return false;
  state_->rows = state_->size.height;
  return true;
}

bool Fit::whole(Pixels pixels, Size size, bool premultiplied, std::string_view profile) {
  if (pixels.size() != size_t(size.area()) * 4) return false;
  if (target_.area() == 0) target_ = fitted(size, maxSide_);
  if (!sink_ || size != target_) return Rows::whole(std::move(pixels), size, premultiplied, profile);
  // The decoder's buffer becomes the picture, converted in place.
  if (!profile.empty()) {
    ToSRGB colour(profile, premultiplied);
    const size_t stride = size_t(size.width) * 4;
    for (uint32_t y = 0; y < size.height; ++y) colour.apply(pixels.data() + y * stride, size.width);
  }
  state_->size = size;
  state_->rows = size.height;
  if (opaque_) sink_->opaque();
  return sink_->whole(std::move(pixels), size, premultiplied);
}

bool Fit::finished() const { return state_->size.height > 0 && state_->rows == state_->size.height; }

}  // namespace vd::files::Img::detail
