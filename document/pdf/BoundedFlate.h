// Decoding with limits, in place of qpdf's own for every document this process opens: Flate, LZW,
// run-length, ASCII hex and ASCII base-85, with their predictors.
//
// qpdf decodes a stream without a bound, and it decodes cross-reference and object streams for
// itself, whole, before the converter sees them: a few kilobytes that inflate (or LZW-decode) to
// gigabytes end the process. These decoders stop a stream at its limit (kMaxObjectStreamBytes for
// the streams qpdf reads for itself, kMaxStreamBytes for the ones the converter asks for) and
// charge every byte to the document being read on this thread, which stops at
// kMaxDocumentDecodedBytes. A stream with several filters is charged for what each gives. A stream
// that stops reads as broken off there, as a damaged one does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files {

// Puts the decoders in qpdf's filter table. Idempotent and safe from any thread; PdfDocument::open
// calls it before a document is read.
void installBoundedDecoders();

// While alive, data decoded on this thread is charged to `remaining` (the document's
// allowance). Scopes nest: an inner one for the same document is harmless.
class DecodeAllowance {
 public:
  explicit DecodeAllowance(uint64_t& remaining);
  ~DecodeAllowance();
  DecodeAllowance(const DecodeAllowance&) = delete;
  DecodeAllowance& operator=(const DecodeAllowance&) = delete;

 private:
  uint64_t* previous_;
};

// While alive, qpdf is opening a file on this thread: the object streams it decodes for itself are
// counted before it parses them, as the object guard does once the file is open.
class OpeningDecode {
 public:
  OpeningDecode();
  ~OpeningDecode();
  OpeningDecode(const OpeningDecode&) = delete;
  OpeningDecode& operator=(const OpeningDecode&) = delete;
};

// While alive, the next stream decoded on this thread is one the converter asked for, allowed up to
// kMaxStreamBytes through each of its filters; streams qpdf decodes for itself meanwhile keep their
// smaller limit.
class ConverterDecode {
 public:
  ConverterDecode();
  ~ConverterDecode();
  ConverterDecode(const ConverterDecode&) = delete;
  ConverterDecode& operator=(const ConverterDecode&) = delete;
};

// The predictor of /DecodeParms undone row by row: the pure step of the decoder, kept apart so a
// table of cases tests it. `predictor` is 1 (none), 2 (TIFF, 8 or 16 bits a component) or 10 to 15
// (PNG, the filter named at the start of each row).
struct Prediction {
  int predictor = 1;
  int colors = 1;
  int bitsPerComponent = 8;
  int64_t columns = 1;
};

class Unpredictor {
 public:
  // Nothing for parameters it does not handle (qpdf then leaves the stream undecoded too).
  static std::optional<Unpredictor> make(const Prediction& p);

  // Appends the rows completed by `data` to `out`.
  void feed(std::string_view data, std::string& out);
  // Appends a last, partial row as far as it goes.
  void finish(std::string& out);

 private:
  explicit Unpredictor(const Prediction& p);
  void row(size_t size, std::string& out);

  Prediction p_;
  size_t rowBytes_;  // without the PNG filter byte
  size_t pixelBytes_;
  std::string current_;
  std::string previous_;
};

}  // namespace vd::files
