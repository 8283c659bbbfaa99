// The decoders behind Img::cg and Img::forPage, one file each, and what they hand their rows
// to. Internal to the picture helpers.
//
// A decoder reads the file's header, asks its Rows which size is wanted, then hands over the
// picture: row by row from top to bottom where the format allows, or as one buffer of at most
// kMaxPixels where it does not. Decoders that can shrink as they read (JPEG, WebP) deliver the
// smallest size they can that is still at least the wanted one.
#pragma once

#include "document/services/pictures/Img.h"

#include <memory>

namespace vd::files::Img::detail {

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t area() const { return uint64_t(width) * height; }
  bool operator==(const Size&) const = default;
};

class Rows {
 public:
  virtual ~Rows() = default;
  // The size wanted of a picture whose header says `full`, called once before the first row;
  // an empty size stops the decode there.
  virtual Size want(Size full) = 0;
  // False when only the decoding is checked: rows may then come in any colour form, or not at all.
  // Asked after want, whose size may decide it.
  virtual bool needsPixels() const { return true; }
  // Before start, from a decoder whose picture has no transparency: every alpha sample is 255.
  virtual void opaque() {}
  // Before the first row: the size of the rows, whether their colour is multiplied by alpha, and
  // the file's ICC profile (empty when none). False stops the decode.
  virtual bool start(Size size, bool premultiplied, std::string_view profile) = 0;
  // One row of RGBA samples; false stops the decode.
  virtual bool row(const uint8_t* rgba) = 0;
  // In place of the rows still to come, when only the decoding is checked and the decoder has
  // checked the rest its own way. False stops the decode.
  virtual bool skipRest() { return false; }
  // The whole picture at once, in place of start and rows.
  virtual bool whole(Pixels pixels, Size size, bool premultiplied, std::string_view profile);
};

// Where pictures go once they have the wanted size: kept as a Picture, or written as PNG.
class Sink {
 public:
  virtual ~Sink() = default;
  // Before start: every pixel to come is opaque.
  virtual void opaque() {}
  virtual bool start(Size size, bool premultiplied) = 0;
  virtual bool row(const uint8_t* rgba) = 0;
  virtual bool whole(Pixels pixels, Size size, bool premultiplied);
};

class PictureSink : public Sink {
 public:
  bool start(Size size, bool premultiplied) override;
  bool row(const uint8_t* rgba) override;
  bool whole(Pixels pixels, Size size, bool premultiplied) override;
  // The picture once every row has come.
  std::optional<Picture> take();

 private:
  Picture picture_;
  uint32_t rows_ = 0;
};

class PngSink : public Sink {
 public:
  PngSink();
  ~PngSink() override;
  // The file is then written without alpha.
  void opaque() override;
  bool start(Size size, bool premultiplied) override;
  bool row(const uint8_t* rgba) override;
  // The file once every row has come.
  std::optional<std::string> take();

  struct Encoder;

 private:
  std::unique_ptr<Encoder> encoder_;
  bool opaque_ = false;
};

// Resamples rows of one size into rows of a smaller (or the same) size, premultiplied, with a
// triangle filter as wide as the reduction; holds a few rows of each size.
class Shrinker {
 public:
  Shrinker(Size from, Size to, bool premultiplied, Sink& out);
  ~Shrinker();
  bool start();
  bool row(const uint8_t* rgba);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The Rows of a decode: the colour profile applied and the picture shrunk (when over `maxSide`
// or kMaxPixels) on its way into the sink. With no sink, the rows are only checked to come.
class Fit : public Rows {
 public:
  Fit(uint32_t maxSide, Sink* sink);
  ~Fit() override;
  Size want(Size full) override;
  bool needsPixels() const override { return sink_ != nullptr; }
  void opaque() override { opaque_ = true; }
  bool start(Size size, bool premultiplied, std::string_view profile) override;
  bool row(const uint8_t* rgba) override;
  bool skipRest() override;
  bool whole(Pixels pixels, Size size, bool premultiplied, std::string_view profile) override;
  // True once every row of the picture has come (or was vouched for by skipRest).
  bool finished() const;

 private:
  struct State;
  uint32_t maxSide_;
  Sink* sink_;
  Size target_;
  bool opaque_ = false;
  std::unique_ptr<State> state_;
};

// The size a picture of `full` has once shrunk to at most `maxSide` on its longer side (each side
// rounded, halves away from zero, at least 1) and at most kMaxPixels in area.
Size fitted(Size full, uint32_t maxSide);

// True when a picture of this size may be read at all: not empty, no side over kMaxSide and at
// most kMaxSourcePixels.
bool readable(Size size);

// Each reads one format into the rows; false for bytes it cannot read, a picture over the
// limits, or rows that were refused.
bool decodeBmp(std::string_view data, Rows& rows);
bool decodePng(std::string_view data, Rows& rows);
bool decodeJpeg(std::string_view data, Rows& rows);
bool decodeGif(std::string_view data, Rows& rows);
bool decodeWebP(std::string_view data, Rows& rows);
bool decodeTiff(std::string_view data, Rows& rows);
bool decodeHeif(std::string_view data, Rows& rows);

// The bytes libtiff reads for the values of a TIFF's first directory as it opens the file: each
// tag's values (a tag listed again counts once) that lie outside their entry and wholly within
// the file. Nothing when the directory does not lie in the file.
std::optional<uint64_t> tiffValueBytes(std::string_view file);

// The decoder for the bytes' format, by their signature; false when none reads them.
bool decode(std::string_view data, Rows& rows);

// Turns rows from the colours of an RGB ICC profile into sRGB, in place. Profiles that do not
// parse or do not describe RGB leave the rows as they are.
class ToSRGB {
 public:
  ToSRGB(std::string_view profile, bool premultiplied);
  ~ToSRGB();
  ToSRGB(const ToSRGB&) = delete;
  ToSRGB& operator=(const ToSRGB&) = delete;
  void apply(uint8_t* rgba, uint32_t width) const;

 private:
  void* transform_ = nullptr;
};

// stb_image allocates through these (StbImage.cpp): each thread's decode may hold at most a
// picture of kMaxPixels and kMaxWorkBytes, so a file that declares a huge picture fails at the
// allocation, before the memory is touched. `stbTake` releases a buffer handed out by a
// finished decode.
void stbStartDecode();
void* stbMalloc(size_t size);
void* stbRealloc(void* block, size_t size);
void stbFree(void* block);
void stbTake(void* block);

}  // namespace vd::files::Img::detail
