#include "companion/Bundle.h"

namespace vd::companion {

namespace fs = std::filesystem;

Bundle Bundle::ofProgram() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  Bundle bundle;
  bundle.folder = ec ? fs::current_path(ec) : exe.parent_path().parent_path();
  fs::path resources = bundle.folder / "share" / "velkdravo";
  if (fs::is_directory(resources, ec)) bundle.resources = resources;
  return bundle;
}

std::optional<fs::path> Bundle::resource(const std::string& name) const {
  if (!resources) return std::nullopt;
  std::error_code ec;
  fs::path file = *resources / name;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

fs::path webFolder(const std::optional<std::string>& qivdraWeb, const Bundle& bundle) {
  if (qivdraWeb && !qivdraWeb->empty()) return fs::path(*qivdraWeb);
  return bundle.resources.value_or(bundle.folder) / "web";
}

}  // namespace vd::companion
