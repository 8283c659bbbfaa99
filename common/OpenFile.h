// A regular file held open to be sent as it is: the descriptor, and the size the file had when it
// was opened. A server sends such a file from the descriptor a piece at a time, so its size costs
// no memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vd {

class OpenFile {
 public:
  // The regular file at `path`, opened for reading; nothing when it is missing, unreadable or not
  // a regular file (a FIFO or a device could block or never end).
  static std::optional<OpenFile> open(const std::filesystem::path& path);

  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  OpenFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace vd
