// The PDF filters that expand their data, decoded piece by piece: LZW, run-length, ASCII hex and
// ASCII base-85.
//
// qpdf's own decoders hand a stream on whole, without a bound; these give what each piece of
// input decodes to, so that the caller (BoundedFlate's pipelines) counts the output as it grows
// and stops at its limit. Each keeps constant state: the LZW table is at most 4096 entries. After
// the end-of-data mark further input is ignored; broken data makes `feed` false, and what came
// before it stands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vd::files {

class LzwDecoder {
 public:
  // `earlyChange`: the code width grows one code early, as /EarlyChange 1 (the default) says.
  explicit LzwDecoder(bool earlyChange = true);
  bool feed(std::string_view data, std::string& out);
  void finish(std::string&) {}

 private:
  bool code(unsigned code, std::string& out);

  struct Entry {
    uint16_t prefix;
    uint16_t length;
    uint8_t last;
    uint8_t first;
  };
  std::array<Entry, 4096> table_;
  unsigned next_ = 258;
  int last_ = -1;  // the previous code; none at the start and after a clear code
  unsigned width_ = 9;
  unsigned early_;
  uint32_t bits_ = 0;
  unsigned held_ = 0;
  bool ended_ = false;
};

class RunLengthDecoder {
 public:
  bool feed(std::string_view data, std::string& out);
  void finish(std::string&) {}

 private:
  unsigned copy_ = 0;  // literal bytes still to copy
  unsigned run_ = 0;   // copies of the next byte
  bool ended_ = false;
};

class AsciiHexDecoder {
 public:
  bool feed(std::string_view data, std::string& out);
  // A last odd digit counts as followed by 0.
  void finish(std::string& out);

 private:
  int high_ = -1;
  bool ended_ = false;
};

class Ascii85Decoder {
 public:
  bool feed(std::string_view data, std::string& out);
  // A last partial group of n digits gives n - 1 bytes.
  void finish(std::string& out);

 private:
  void group(std::string& out, int bytes);

  uint64_t value_ = 0;
  int digits_ = 0;
  bool ended_ = false;
};

}  // namespace vd::files
