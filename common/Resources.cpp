#include "common/Resources.h"

namespace vd {

namespace fs = std::filesystem;

fs::path resourcesFolder(const fs::path& program) {
  return (program.parent_path() / ".." / "share" / "velkdravo").lexically_normal();
}

std::optional<fs::path> runningProgram() {
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return program;
}

fs::path resourcesFolder() {
  if (auto program = runningProgram()) return resourcesFolder(*program);
  std::error_code ec;
  return (fs::current_path(ec) / "share" / "velkdravo").lexically_normal();
}

Bundle Bundle::ofProgram(std::string_view name) { return Bundle{resourcesFolder() / name}; }

std::optional<fs::path> Bundle::resource(const std::string& name) const {
  std::error_code ec;
  fs::path file = resources / name;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

}  // namespace vd
