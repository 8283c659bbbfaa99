#include "platform/MachineProbe.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace vd::platform {

namespace {

std::mutex mutex;
std::shared_ptr<MachineProbe>& installed() {
  static auto* probe = new std::shared_ptr<MachineProbe>(std::make_shared<LinuxMachineProbe>());
  return *probe;
}

// An ELF header up to e_machine: magic, class, byte order, version, ABI, padding, type, machine.
constexpr size_t kElfHead = 20;

// The first bytes of a file, as many as it has up to `count`.
std::optional<std::string> head(const std::filesystem::path& file, size_t count) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

std::optional<double> bytesIn(const std::filesystem::path& file) {
  auto text = readFile(file, 64);
  if (!text) return std::nullopt;
  auto value = parseDouble(trim(*text));
  if (!value || *value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::shared_ptr<MachineProbe> MachineProbe::current() {
  std::lock_guard guard(mutex);
  return installed();
}

void MachineProbe::install(std::shared_ptr<MachineProbe> probe) {
  std::lock_guard guard(mutex);
  installed() = probe ? std::move(probe) : std::make_shared<LinuxMachineProbe>();
}

bool LinuxMachineProbe::sameMachine(std::string_view head, std::string_view self) {
  if (head.substr(0, 2) == "#!") return true;
  if (head.size() < kElfHead || self.size() < kElfHead || head.substr(0, 4) != "\x7f" "ELF") return false;
  // Class and byte order (bytes 4 and 5) and the machine (bytes 18 and 19) must match.
  return head.substr(4, 2) == self.substr(4, 2) && head.substr(18, 2) == self.substr(18, 2);
}

bool LinuxMachineProbe::runs(const std::filesystem::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
    return false;
  auto start = head(program, kElfHead);
  auto self = head("/proc/self/exe", kElfHead);
  return start && self && sameMachine(*start, *self);
}

std::optional<GpuMemory> LinuxMachineProbe::drmMemory(const std::filesystem::path& drm) {
  std::error_code ec;
  std::vector<std::filesystem::path> cards;
  for (std::filesystem::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // "card0", not its connectors ("card0-DP-1").
    if (name.rfind("card", 0) == 0 && name.size() > 4 && name.find_first_not_of("0123456789", 4) == std::string::npos)
      cards.push_back(it->path());
  }
  std::sort(cards.begin(), cards.end());
  for (const auto& card : cards) {
    auto used = bytesIn(card / "device/mem_info_vram_used");
    auto total = bytesIn(card / "device/mem_info_vram_total");
    if (!used || !total || *total <= 0) continue;
    // System memory the card may map (GTT) counts too: an integrated card has little video
    // memory of its own and works mostly there.
    auto gttUsed = bytesIn(card / "device/mem_info_gtt_used");
    auto gttTotal = bytesIn(card / "device/mem_info_gtt_total");
    if (gttUsed && gttTotal) return GpuMemory{*used + *gttUsed, *total + *gttTotal};
    return GpuMemory{*used, *total};
  }
  return std::nullopt;
}

}  // namespace vd::platform
