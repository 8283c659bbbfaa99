#include "common/Files.h"

#include "common/EndWait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <random>

namespace vd {

namespace {

constexpr uint64_t kReserveAtMost = uint64_t(64) << 20;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& file, uint64_t maxBytes,
                                    std::error_code* error) {
  auto fail = [error](std::error_code why, int fd) -> std::optional<std::string> {
    if (error) *error = why;
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  };
  auto fromErrno = [] { return std::error_code(errno, std::generic_category()); };
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(fromErrno(), -1);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(fromErrno(), fd);
  if (S_ISDIR(st.st_mode)) return fail(std::make_error_code(std::errc::is_a_directory), fd);
  if (!S_ISREG(st.st_mode)) return fail(std::make_error_code(std::errc::not_supported), fd);
  if (uint64_t(st.st_size) > maxBytes) return fail(std::make_error_code(std::errc::file_too_large), fd);
  std::string out;
  try {
    // The stated size is only a hint (a sparse file states terabytes it does not hold), so the
    // first reservation is capped and the string grows with what is really read.
    out.reserve(size_t(std::min<uint64_t>(uint64_t(st.st_size), kReserveAtMost)));
    char buf[65536];
    for (;;) {
      // The file may grow while it is read: one byte past the bound is enough to know.
      uint64_t room = maxBytes - out.size();
      size_t want = room < sizeof buf ? size_t(room) + 1 : sizeof buf;
      ssize_t n = ::read(fd, buf, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(fromErrno(), fd);
      if (n == 0) break;
      if (out.size() + size_t(n) > maxBytes) return fail(std::make_error_code(std::errc::file_too_large), fd);
      out.append(buf, size_t(n));
    }
  } catch (const std::bad_alloc&) {
    return fail(std::make_error_code(std::errc::not_enough_memory), fd);
  } catch (const std::length_error&) {
    return fail(std::make_error_code(std::errc::not_enough_memory), fd);
  }
  ::close(fd);
  return out;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::error_code* error) {
  auto fail = [error](int code) {
    if (error) *error = std::error_code(code, std::generic_category());
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::random_device rd;
  auto temp = file;
  temp += ".tmp" + std::to_string(rd());
  // The temporary file is on the end's record from its creation to its rename or removal.
  EndWait& end = EndWait::process();
  int fd = end.createTemporary(temp);
  if (fd < 0) return fail(errno);
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  int code = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) == 0) {
    end.releaseTemporary(temp);
    return true;
  }
  if (ok) code = errno;
  ::unlink(temp.c_str());
  end.releaseTemporary(temp);
  return fail(code);
}

bool appendToFile(const std::filesystem::path& file, std::string_view bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write() for the whole line: with O_APPEND the kernel places it at the end atomically.
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == ssize_t(bytes.size());
}

}  // namespace vd
