#include "companion/Resources.h"

namespace vd::companion {

std::filesystem::path resourcesFolder() {
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc the current folder is the only guess left: the top of the tree.
  auto top = ec ? std::filesystem::current_path(ec) : program.parent_path() / ".." / "..";
  return (top / "companion" / "resources").lexically_normal();
}

}  // namespace vd::companion
