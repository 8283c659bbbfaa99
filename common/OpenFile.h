// A regular file held open to be sent as it is: the descriptor, and the size the file had when it
// was opened. A server sends such a file from the descriptor a piece at a time, so its size costs
// no memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vd {

class OpenFile {
 public:
  // The regular file at `path`, opened for reading; nothing when it is missing, unreadable or not
  // a regular file (a FIFO or a device could block or never end).
  static std::optional<OpenFile> open(const std::filesystem::path& path);
  // A new file in `folder` holding `bytes`, with no name: nobody else can open it, and it leaves
  // the disk when its last descriptor closes, however the program ends. Nothing when it cannot be
  // made or written whole.
  static std::optional<OpenFile> unnamed(const std::filesystem::path& folder, std::string_view bytes);

  // The same file on a descriptor of its own (they share nothing a send changes); nothing when
  // the process has no descriptor left.
  std::optional<OpenFile> duplicate() const;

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
