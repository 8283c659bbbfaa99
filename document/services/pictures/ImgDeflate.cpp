#include "document/services/pictures/ImgDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vd::files::Img::detail {

namespace {

constexpr size_t kBlock = size_t(1) << 17;  // input bytes coded with one Huffman code
constexpr int kLitLen = 286;                // literals, the end of a block and the 29 length codes
constexpr unsigned kEnd = 256;
constexpr unsigned kMinRun = 3, kMaxRun = 258;

// A run of `length` repeats is the length code's symbol, then its extra bits.
struct RunCodes {
  std::array<uint16_t, kMaxRun + 1> symbol{};
  std::array<uint8_t, kMaxRun + 1> extraBits{};
  std::array<uint16_t, kMaxRun + 1> extra{};
};

constexpr RunCodes makeRunCodes() {
  constexpr uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr uint8_t bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  RunCodes c;
  for (int code = 0; code < 29; ++code) {
    const unsigned last = code == 28 ? 258 : base[code] + (1u << bits[code]) - 1;
    for (unsigned length = base[code]; length <= last && length <= kMaxRun; ++length) {
      // 258 has a code of its own, not the last value of the code before it.
      if (length == 258 && code != 28) continue;
      c.symbol[length] = uint16_t(257 + code);
      c.extraBits[length] = bits[code];
      c.extra[length] = uint16_t(length - base[code]);
    }
  }
  return c;
}

constexpr RunCodes kRuns = makeRunCodes();

// Code lengths of a minimum-redundancy code for counts in ascending order, in place (Moffat and
// Katajainen): the first count becomes the longest length.
void minimumRedundancy(std::vector<uint32_t>& a) {
  const int n = int(a.size());
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  a[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  int available = 1, used = 0, depth = 0;
  root = n - 2;
  int next = n - 1;
  while (available > 0) {
    while (root >= 0 && int(a[root]) == depth) {
      ++used;
      --root;
    }
    while (available > used) {
      a[next--] = uint32_t(depth);
      --available;
    }
    available = 2 * used;
    ++depth;
    used = 0;
  }
}

// Lengths of a complete prefix code of at most `limit` bits for the counts; unused symbols get
// none, and at least two symbols get one (a code of one symbol is not complete).
void codeLengths(const uint32_t* counts, int n, unsigned limit, uint8_t* lengths) {
  std::vector<std::pair<uint32_t, int>> used;
  for (int s = 0; s < n; ++s)
    if (counts[s]) used.push_back({counts[s], s});
  for (int s = 0; used.size() < 2; ++s)
    if (!counts[s]) used.push_back({1, s});
  std::sort(used.begin(), used.end());
  std::vector<uint32_t> a(used.size());
  for (size_t i = 0; i < used.size(); ++i) a[i] = used[i].first;
  minimumRedundancy(a);
  // Lengths over the limit are cut to it, then codes at the limit are traded for longer codes
  // higher up until the code is complete again.
  unsigned perLength[16] = {};
  for (uint32_t length : a) ++perLength[std::min<uint32_t>(length, limit)];
  uint32_t total = 0;
  for (unsigned l = 1; l <= limit; ++l) total += perLength[l] << (limit - l);
  while (total > (1u << limit)) {
    --perLength[limit];
    for (unsigned l = limit - 1; l > 0; --l)
      if (perLength[l]) {
        --perLength[l];
        perLength[l + 1] += 2;
        break;
      }
    --total;
  }
  std::fill(lengths, lengths + n, 0);
  size_t i = 0;
  for (unsigned l = limit; l >= 1; --l)
    for (unsigned k = 0; k < perLength[l]; ++k) lengths[used[i++].second] = uint8_t(l);
}

// Canonical codes for the lengths, bit-reversed as deflate sends them (first bit lowest).
void canonical(const uint8_t* lengths, int n, uint16_t* codes) {
  unsigned perLength[16] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  unsigned next[16] = {};
  unsigned code = 0;
  for (unsigned bits = 1; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) {
    if (!lengths[s]) continue;
    unsigned c = next[lengths[s]]++, reversed = 0;
    for (unsigned b = 0; b < lengths[s]; ++b) reversed |= ((c >> b) & 1) << (lengths[s] - 1 - b);
    codes[s] = uint16_t(reversed);
  }
}

// Bits written lowest first into a buffer with room for 8 bytes past the last bit.
class BitWriter {
 public:
  BitWriter(uint8_t* out, uint64_t bits, unsigned count) : out_(out), bits_(bits), count_(count) {}
  // At most 32 bits at a time.
  void put(uint64_t bits, unsigned count) {
    bits_ |= bits << count_;
    count_ += count;
    if (count_ >= 32) {
      std::memcpy(out_, &bits_, 8);
      out_ += 4;
      bits_ >>= 32;
      count_ -= 32;
    }
  }
  // Writes the whole bytes (and, when `pad`, the last part byte padded with zeros).
  void flush(bool pad) {
    if (pad) count_ = (count_ + 7) & ~7u;
    std::memcpy(out_, &bits_, 8);
    out_ += count_ / 8;
    bits_ >>= count_ & ~7u;  // under 40 bits: at most 31 before, 7 of padding
    count_ &= 7;
  }
  uint8_t* end() const { return out_; }
  uint64_t bits() const { return bits_; }
  unsigned count() const { return count_; }

 private:
  uint8_t* out_;
  uint64_t bits_;
  unsigned count_;
};

// A block's bits at their longest: every byte a literal of 15 bits, and the codes' description.
constexpr size_t kCodedRoom = kBlock * 15 / 8 + 1024;

}  // namespace

Deflate::Deflate() : tokens_(kBlock), coded_(kCodedRoom), adler_(uint32_t(adler32(0, nullptr, 0))) {
  pending_.reserve(kBlock);
}

void Deflate::add(const uint8_t* data, size_t size, std::string& out) {
  adler_ = uint32_t(adler32_z(adler_, data, size));
  while (size > 0) {
    const size_t take = std::min(size, kBlock - pending_.size());
    pending_.insert(pending_.end(), data, data + take);
    data += take;
    size -= take;
    if (pending_.size() == kBlock) block(out, false);
  }
}

void Deflate::finish(std::string& out) {
  block(out, true);
  const size_t at = out.size();
  out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + i] = char(adler_ >> (24 - 8 * i));
}

void Deflate::block(std::string& out, bool last) {
  if (!started_) {
    out += "\x78\x01";  // deflate with a 32 KiB window, fastest
    started_ = true;
  }
  if (pending_.empty() && !last) return;
  // Each byte is a literal; one followed by at least kMinRun repeats of itself is the literal and
  // a run of distance 1.
  uint32_t counts[kLitLen] = {};
  uint16_t* tokens = tokens_.data();
  size_t used = 0;  // a literal and its run take two tokens for at least four bytes: never over n
  const uint8_t* p = pending_.data();
  const size_t n = pending_.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    tokens[used++] = b;
    ++counts[b];
    ++i;
    if (i + kMinRun > n || p[i] != b || p[i + 1] != b || p[i + 2] != b) continue;
    size_t j = i + kMinRun;
    const size_t limit = std::min(n, i + kMaxRun);
    while (j < limit && p[j] == b) ++j;
    const size_t run = j - i;
    tokens[used++] = uint16_t(256 + run - kMinRun);
    ++counts[kRuns.symbol[run]];
    i = j;
  }
  counts[kEnd] = 1;
  pending_.clear();

  uint8_t lengths[kLitLen + 2];
  uint16_t codes[kLitLen + 2] = {};
  codeLengths(counts, kLitLen, 15, lengths);
  canonical(lengths, kLitLen, codes);
  // Every run is at distance 1: two distance codes of one bit, so that the code is complete.
  lengths[kLitLen] = lengths[kLitLen + 1] = 1;

  // The code lengths, coded themselves with a code of at most 7 bits, one symbol per length.
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint32_t lengthCounts[19] = {};
  for (uint8_t l : lengths) ++lengthCounts[l];
  uint8_t lengthLengths[19];
  uint16_t lengthCodes[19] = {};
  codeLengths(lengthCounts, 19, 7, lengthLengths);
  canonical(lengthLengths, 19, lengthCodes);
  int sent = 19;
  while (sent > 4 && lengthLengths[kOrder[sent - 1]] == 0) --sent;

  BitWriter w(coded_.data(), bits_, bitCount_);
  auto put = [&w](uint64_t bits, unsigned count) { w.put(bits, count); };
  put(last ? 1 : 0, 1);
  put(2, 2);  // dynamic Huffman codes
  put(kLitLen - 257, 5);
  put(2 - 1, 5);
  put(unsigned(sent - 4), 4);
  for (int k = 0; k < sent; ++k) put(lengthLengths[kOrder[k]], 3);
  for (uint8_t l : lengths) put(lengthCodes[l], lengthLengths[l]);

  for (size_t k = 0; k < used; ++k) {
    const uint16_t t = tokens[k];
    if (t < 256) {
      put(codes[t], lengths[t]);
    } else {
      const unsigned run = t - 256 + kMinRun;
      const unsigned symbol = kRuns.symbol[run];
      // The length's code and extra bits, then distance code 0 (distance 1), whose code is 0.
      put(codes[symbol] | uint64_t(kRuns.extra[run]) << lengths[symbol], lengths[symbol] + kRuns.extraBits[run] + 1u);
    }
  }
  put(codes[kEnd], lengths[kEnd]);
  w.flush(last);
  out.append(reinterpret_cast<const char*>(coded_.data()), size_t(w.end() - coded_.data()));
  bits_ = w.bits();
  bitCount_ = w.count();
}

}  // namespace vd::files::Img::detail
