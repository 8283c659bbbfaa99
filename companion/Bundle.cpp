#include "companion/Bundle.h"

#include "companion/Resources.h"

namespace vd::companion {

namespace fs = std::filesystem;

Bundle Bundle::ofProgram() {
  const fs::path resources = resourcesFolder();
  Bundle bundle;
  bundle.folder = resources.parent_path().parent_path();
  std::error_code ec;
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
