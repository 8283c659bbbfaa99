#include "document/app/CompanionProcess.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

// The state /proc/net/tcp writes for a listening socket.
constexpr std::string_view kListening = "0A";
constexpr std::string_view kDeleted = " (deleted)";
// /proc/net/tcp holds a line per socket of the machine; a table past this is not read whole.
constexpr uint64_t kLargestTable = uint64_t(64) << 20;

std::optional<uint64_t> hexNumber(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The words of a line, however many spaces stand between them.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out = split(line, ' ');
  std::erase_if(out, [](const std::string& word) { return word.empty(); });
  return out;
}

// The inode of a "socket:[<inode>]" descriptor link.
std::optional<uint64_t> socketInode(std::string_view link) {
  constexpr std::string_view kSocket = "socket:[";
  if (!startsWith(link, kSocket) || !endsWith(link, "]")) return std::nullopt;
  return parseUnsigned(link.substr(kSocket.size(), link.size() - kSocket.size() - 1));
}

std::vector<uint64_t> socketsOf(const fs::path& process) {
  std::vector<uint64_t> sockets;
  std::error_code ec;
  for (fs::directory_iterator it(process / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code readError;
    const std::string link = fs::read_symlink(it->path(), readError).string();
    if (auto inode = readError ? std::nullopt : socketInode(link)) sockets.push_back(*inode);
  }
  return sockets;
}

}  // namespace

std::vector<TcpListener> tcpListeners(std::string_view table) {
  std::vector<TcpListener> listeners;
  for (const auto& line : splitLines(table)) {
    // sl, local address:port, remote, state, queues, timer, retransmits, uid, time-out, inode.
    const auto f = words(line);
    if (f.size() < 10 || f[3] != kListening) continue;
    const size_t colon = f[1].rfind(':');
    auto port = colon == std::string::npos ? std::nullopt : hexNumber(std::string_view(f[1]).substr(colon + 1));
    auto owner = parseUnsigned(f[7]);
    auto inode = parseUnsigned(f[9]);
    if (!port || *port > 0xFFFF || !owner || !inode) continue;
    listeners.push_back({uint16_t(*port), uid_t(*owner), *inode});
  }
  return listeners;
}

std::string programOf(std::string_view exeLink) {
  if (endsWith(exeLink, kDeleted)) exeLink.remove_suffix(kDeleted.size());
  return fs::path(exeLink).filename().string();
}

bool isOwnCompanion(const ProcessFacts& process, uid_t me, std::string_view program,
                    const std::vector<TcpListener>& listeners, uint16_t port) {
  if (process.owner != me || process.program != program) return false;
  return std::any_of(listeners.begin(), listeners.end(), [&](const TcpListener& l) {
    return l.port == port && l.owner == me &&
           std::find(process.sockets.begin(), process.sockets.end(), l.inode) != process.sockets.end();
  });
}

bool companionRunning(std::string_view program, uint16_t port) {
  const uid_t me = ::geteuid();
  std::vector<TcpListener> listeners = tcpListeners(readFile("/proc/net/tcp", kLargestTable).value_or(""));
  std::erase_if(listeners, [&](const TcpListener& l) { return l.port != port || l.owner != me; });
  if (listeners.empty()) return false;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != me) continue;
    std::error_code readError;
    ProcessFacts facts{info.st_uid, programOf(fs::read_symlink(it->path() / "exe", readError).string()), {}};
    if (readError || facts.program != program) continue;
    facts.sockets = socketsOf(it->path());
    if (isOwnCompanion(facts, me, program, listeners, port)) return true;
  }
  return false;
}

}  // namespace vd::files
