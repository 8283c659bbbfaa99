#include "document/pdf/BoundedFlate.h"

#include "document/pdf/ObjectGuard.h"
#include "document/pdf/PdfLimits.h"
#include "document/pdf/StreamDecoders.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vd::files {
namespace {

thread_local uint64_t* documentAllowance = nullptr;
thread_local bool converterAsks = false;
thread_local bool opening = false;

// Rows wider than this are no real image or table; their parameters are refused, not allocated.
constexpr int64_t kMaxRowBytes = int64_t{1} << 24;

// Counts what a decoder gives and stops it at the stream's and the document's limits.
class Limiter final : public Pipeline {
 public:
  Limiter(Pipeline* downstream, uint64_t limit) : Pipeline("decode limit", downstream), left_(limit) {}

  void write(unsigned char const* data, size_t len) override {
    if (len > left_ || (documentAllowance && len > *documentAllowance)) {
      left_ = 0;
      throw std::length_error("stream decodes past its limit");
    }
    left_ -= len;
    if (documentAllowance) *documentAllowance -= len;
    getNext()->write(data, len);
  }
  void finish() override { getNext()->finish(); }

 private:
  uint64_t left_;
};

class Unpredicting final : public Pipeline {
 public:
  Unpredicting(Pipeline* downstream, Unpredictor unpredictor)
      : Pipeline("unpredict", downstream), unpredictor_(std::move(unpredictor)) {}

  void write(unsigned char const* data, size_t len) override {
    buffer_.clear();
    unpredictor_.feed({reinterpret_cast<const char*>(data), len}, buffer_);
    pass();
  }
  void finish() override {
    buffer_.clear();
    unpredictor_.finish(buffer_);
    pass();
    getNext()->finish();
  }

 private:
  void pass() {
    if (!buffer_.empty()) getNext()->write(reinterpret_cast<unsigned char const*>(buffer_.data()), buffer_.size());
  }

  Unpredictor unpredictor_;
  std::string buffer_;
};

std::optional<int64_t> intEntry(QPDFObjectHandle dict, const char* key, int64_t fallback) {
  if (!dict.hasKey(key)) return fallback;
  QPDFObjectHandle value = dict.getKey(key);
  if (!value.isInteger()) return std::nullopt;
  return value.getIntValue();
}

// One of our decoders as a pipeline stage. Input is taken a slice at a time, so that what one
// slice expands to (at most about a megabyte of LZW) reaches the limiter before the next is read.
template <typename Decoder>
class Decoding final : public Pipeline {
 public:
  Decoding(Pipeline* downstream, Decoder decoder) : Pipeline("bounded decode", downstream), decoder_(std::move(decoder)) {}

  void write(unsigned char const* data, size_t len) override {
    constexpr size_t kSlice = 256;
    for (size_t at = 0; at < len; at += kSlice) {
      buffer_.clear();
      bool whole = decoder_.feed({reinterpret_cast<const char*>(data) + at, std::min(kSlice, len - at)}, buffer_);
      pass();
      if (!whole) throw std::runtime_error("damaged stream data");
    }
  }
  void finish() override {
    buffer_.clear();
    decoder_.finish(buffer_);
    pass();
    getNext()->finish();
  }

 private:
  void pass() {
    if (!buffer_.empty()) getNext()->write(reinterpret_cast<unsigned char const*>(buffer_.data()), buffer_.size());
  }

  Decoder decoder_;
  std::string buffer_;
};

// Holds what a stream qpdf reads for itself while it opens a file decodes to until its end, and
// passes it on only when it is no object stream or one whose objects are within kMaxObjectItems:
// qpdf parses every object of such a stream at once, and the encryption dictionary it reads then
// may be one of them. Later the object guard counts object streams before qpdf reads them.
class PackedCheck final : public Pipeline {
 public:
  explicit PackedCheck(Pipeline* downstream) : Pipeline("packed objects check", downstream) {}

  void write(unsigned char const* data, size_t len) override { data_.append(reinterpret_cast<const char*>(data), len); }
  void finish() override {
    if (!packedItemsWithin(data_, kMaxObjectItems)) throw std::length_error("object stream holds too many items");
    if (!data_.empty()) getNext()->write(reinterpret_cast<unsigned char const*>(data_.data()), data_.size());
    getNext()->finish();
  }

 private:
  std::string data_;
};

// A filter whose output is counted by the limiter, for Flate and LZW unpredicted, and while a file
// opens checked as an object stream.
class BoundedFilter : public QPDFStreamFilter {
 public:
  // qpdf makes every filter of a stream before it asks any for its pipeline, so all of them see
  // whether the converter asked for the stream; streams decoded after that are qpdf's own.
  BoundedFilter() : forConverter_(converterAsks) {}

  Pipeline* getDecodePipeline(Pipeline* next) override {
    converterAsks = false;
    Pipeline* after = next;
    if (!forConverter_ && opening) {
      check_ = std::make_unique<PackedCheck>(after);
      after = check_.get();
    }
    if (auto unpredictor = Unpredictor::make(prediction_); unpredictor && prediction_.predictor > 1) {
      unpredicting_ = std::make_unique<Unpredicting>(after, std::move(*unpredictor));
      after = unpredicting_.get();
    }
    limiter_ = std::make_unique<Limiter>(after, forConverter_ ? kMaxStreamBytes : kMaxObjectStreamBytes);
    decoder_ = makeDecoder(limiter_.get());
    return decoder_.get();
  }

 protected:
  virtual std::unique_ptr<Pipeline> makeDecoder(Pipeline* next) = 0;

  // /Predictor, /Colors, /BitsPerComponent and /Columns; false for values we do not undo.
  bool setPrediction(QPDFObjectHandle parms) {
    auto predictor = intEntry(parms, "/Predictor", 1);
    auto colors = intEntry(parms, "/Colors", 1);
    auto bits = intEntry(parms, "/BitsPerComponent", 8);
    auto columns = intEntry(parms, "/Columns", 1);
    if (!predictor || !colors || !bits || !columns) return false;
    if (*predictor < 0 || *predictor > 15 || *colors < 1 || *colors > 32 || *bits < 1 || *bits > 16) return false;
    prediction_ = Prediction{int(*predictor), int(*colors), int(*bits), *columns};
    return prediction_.predictor <= 1 || Unpredictor::make(prediction_).has_value();
  }

 private:
  bool forConverter_;
  Prediction prediction_;
  std::unique_ptr<PackedCheck> check_;
  std::unique_ptr<Unpredicting> unpredicting_;
  std::unique_ptr<Limiter> limiter_;
  std::unique_ptr<Pipeline> decoder_;
};

class BoundedFlateFilter final : public BoundedFilter {
 public:
  bool setDecodeParms(QPDFObjectHandle parms) override {
    try {
      return parms.isNull() || (parms.isDictionary() && setPrediction(parms));
    } catch (...) {
      return false;
    }
  }

 private:
  std::unique_ptr<Pipeline> makeDecoder(Pipeline* next) override {
    return std::make_unique<Pl_Flate>("bounded inflate", next, Pl_Flate::a_inflate);
  }
};

class BoundedLzwFilter final : public BoundedFilter {
 public:
  bool setDecodeParms(QPDFObjectHandle parms) override {
    try {
      if (parms.isNull()) return true;
      if (!parms.isDictionary() || !setPrediction(parms)) return false;
      auto early = intEntry(parms, "/EarlyChange", 1);
      if (!early || (*early != 0 && *early != 1)) return false;
      earlyChange_ = *early == 1;
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  std::unique_ptr<Pipeline> makeDecoder(Pipeline* next) override {
    return std::make_unique<Decoding<LzwDecoder>>(next, LzwDecoder(earlyChange_));
  }

  bool earlyChange_ = true;
};

// Run-length and the ASCII filters take no parameters.
template <typename Decoder>
class PlainFilter final : public BoundedFilter {
 private:
  std::unique_ptr<Pipeline> makeDecoder(Pipeline* next) override {
    return std::make_unique<Decoding<Decoder>>(next, Decoder());
  }
};

uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return pb <= pc ? uint8_t(b) : uint8_t(c);
}

}  // namespace

void installBoundedDecoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    QPDF::registerStreamFilter("/FlateDecode", [] { return std::make_shared<BoundedFlateFilter>(); });
    QPDF::registerStreamFilter("/LZWDecode", [] { return std::make_shared<BoundedLzwFilter>(); });
    QPDF::registerStreamFilter("/RunLengthDecode", [] { return std::make_shared<PlainFilter<RunLengthDecoder>>(); });
    QPDF::registerStreamFilter("/ASCIIHexDecode", [] { return std::make_shared<PlainFilter<AsciiHexDecoder>>(); });
    QPDF::registerStreamFilter("/ASCII85Decode", [] { return std::make_shared<PlainFilter<Ascii85Decoder>>(); });
  });
}

DecodeAllowance::DecodeAllowance(uint64_t& remaining) : previous_(documentAllowance) {
  if (!documentAllowance) documentAllowance = &remaining;
}

DecodeAllowance::~DecodeAllowance() { documentAllowance = previous_; }

OpeningDecode::OpeningDecode() { opening = true; }

OpeningDecode::~OpeningDecode() { opening = false; }

ConverterDecode::ConverterDecode() { converterAsks = true; }

ConverterDecode::~ConverterDecode() { converterAsks = false; }

std::optional<Unpredictor> Unpredictor::make(const Prediction& p) {
  bool png = p.predictor >= 10 && p.predictor <= 15;
  bool tiff = p.predictor == 2 && (p.bitsPerComponent == 8 || p.bitsPerComponent == 16);
  bool none = p.predictor <= 1;
  bool bits = p.bitsPerComponent == 1 || p.bitsPerComponent == 2 || p.bitsPerComponent == 4 ||
              p.bitsPerComponent == 8 || p.bitsPerComponent == 16;
  if (!(png || tiff || none) || !bits || p.colors < 1 || p.colors > 32 || p.columns < 1) return std::nullopt;
  if (p.columns > kMaxRowBytes * 8 / (p.colors * p.bitsPerComponent)) return std::nullopt;
  return Unpredictor(p);
}

Unpredictor::Unpredictor(const Prediction& p)
    : p_(p),
      rowBytes_(size_t((p.columns * p.colors * p.bitsPerComponent + 7) / 8)),
      pixelBytes_(size_t(std::max(1, (p.colors * p.bitsPerComponent + 7) / 8))),
      previous_(rowBytes_, '\0') {}

void Unpredictor::feed(std::string_view data, std::string& out) {
  if (p_.predictor <= 1) {
    out.append(data);
    return;
  }
  size_t full = rowBytes_ + (p_.predictor >= 10 ? 1 : 0);
  while (!data.empty()) {
    size_t take = std::min(full - current_.size(), data.size());
    current_.append(data.substr(0, take));
    data.remove_prefix(take);
    if (current_.size() == full) row(full, out);
  }
}

void Unpredictor::finish(std::string& out) {
  if (p_.predictor <= 1 || current_.empty()) return;
  size_t size = current_.size();
  current_.resize(rowBytes_ + (p_.predictor >= 10 ? 1 : 0), '\0');
  row(size, out);
}

void Unpredictor::row(size_t size, std::string& out) {
  auto* x = reinterpret_cast<uint8_t*>(current_.data());
  const auto* up = reinterpret_cast<const uint8_t*>(previous_.data());
  if (p_.predictor >= 10) {
    uint8_t type = x[0];
    ++x;
    --size;
    for (size_t i = 0; i < rowBytes_; ++i) {
      int left = i >= pixelBytes_ ? x[i - pixelBytes_] : 0;
      int above = up[i];
      int corner = i >= pixelBytes_ ? up[i - pixelBytes_] : 0;
      switch (type) {
        case 1: x[i] = uint8_t(x[i] + left); break;
        case 2: x[i] = uint8_t(x[i] + above); break;
        case 3: x[i] = uint8_t(x[i] + (left + above) / 2); break;
        case 4: x[i] = uint8_t(x[i] + paeth(left, above, corner)); break;
        default: break;
      }
    }
  } else if (p_.bitsPerComponent == 8) {
    for (size_t i = size_t(p_.colors); i < rowBytes_; ++i) x[i] = uint8_t(x[i] + x[i - size_t(p_.colors)]);
  } else {
    size_t step = size_t(p_.colors) * 2;
    for (size_t i = step; i + 1 < rowBytes_; i += 2) {
      unsigned sum = ((x[i] << 8) | x[i + 1]) + ((x[i - step] << 8) | x[i - step + 1]);
      x[i] = uint8_t(sum >> 8);
      x[i + 1] = uint8_t(sum);
    }
  }
  out.append(reinterpret_cast<const char*>(x), size);
  previous_.assign(reinterpret_cast<const char*>(x), rowBytes_);
  current_.clear();
}

}  // namespace vd::files
