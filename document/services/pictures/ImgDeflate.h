// A zlib stream written for speed, as the data comes: each block of input is coded with its own
// Huffman code over its bytes and over runs of one repeated byte (what filtered picture rows
// mostly repeat), without searching for longer matches. Far faster than zlib's fastest
// level on photographs, at a few percent more bytes; far smaller than storing on drawings.
// Internal to the picture helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vd::files::Img::detail {

class Deflate {
 public:
  Deflate();
  // Adds bytes to the stream; coded bytes are appended to `out`.
  void add(const uint8_t* data, size_t size, std::string& out);
  // Ends the stream (the last block and the checksum) into `out`; nothing may be added after.
  void finish(std::string& out);

 private:
  void block(std::string& out, bool last);

  std::vector<uint8_t> pending_;  // input not yet coded, at most one block
  std::vector<uint16_t> tokens_;  // literals, and runs as 256 + their length less 3
  std::vector<uint8_t> coded_;    // room for a block's bits at their longest
  uint32_t adler_;
  uint64_t bits_ = 0;  // bits after the last whole byte written, first bit lowest
  unsigned bitCount_ = 0;
  bool started_ = false;
};

}  // namespace vd::files::Img::detail
