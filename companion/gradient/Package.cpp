#include "companion/gradient/Package.h"

#include "common/Clock.h"
#include "common/Files.h"
#include "common/Text.h"
#include "common/Resources.h"
#include "companion/Settings.h"
#include "companion/gradient/SlideXML.h"
#include "companion/gradient/Zip.h"

#include <map>

namespace vd::companion::GradTemplate {

namespace fs = std::filesystem;

namespace {

const std::string kContentTypes = "[Content_Types].xml";
const std::string kRootRels = "_rels/.rels";
const std::string kPresentation = "ppt/presentation.xml";
const std::string kSlide = "ppt/slides/slide1.xml";

bool leftOut(const std::string& name) { return startsWith(name, "._") || name == ".DS_Store"; }

// The folder's regular files by part name, or why they cannot be had.
std::variant<std::map<std::string, std::string>, Failure> readParts(const fs::path& root) {
  std::error_code ec;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) return Failure{"No gradient template in " + root.string()};
  const std::string prefix = root.string() + (endsWith(root.string(), "/") ? "" : "/");
  std::map<std::string, std::string> parts;
  for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    const fs::directory_entry& entry = *walk;
    std::error_code entryError;
    if (leftOut(entry.path().filename().string())) {
      if (entry.is_directory(entryError)) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) continue;
    fs::path resolved = fs::canonical(entry.path(), entryError);
    if (entryError || !startsWith(resolved.string(), prefix)) continue;
    std::error_code readError;
    auto content = readFile(resolved, UINT64_MAX, &readError);
    if (!content)
      return Failure{"The gradient template file " + resolved.string() + " could not be read (" +
                     readError.message() + ")."};
    parts[resolved.string().substr(prefix.size())] = std::move(*content);
  }
  if (ec) return Failure{"The gradient template in " + root.string() + " could not be read to the end."};
  return parts;
}

}  // namespace

fs::path templateFolder(const std::optional<std::string>& setting, const fs::path& resources) {
  if (!setting || setting->empty()) return resources / "gradtpl";
  std::error_code ec;
  fs::path chosen = fs::absolute(*setting, ec);
  return ec ? fs::path(*setting) : chosen;
}

const fs::path& dir() {
  static const fs::path folder =
      templateFolder(Settings::processEnv("QIVDRA_GRADTPL"), Bundle::ofProgram(kCompanionResources).resources);
  return folder;
}

Built build(const std::vector<Item>& items) { return build(items, dir()); }

Built build(const std::vector<Item>& items, const fs::path& folder) {
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) root = folder.lexically_normal();
  auto read = readParts(root);
  if (auto* failure = std::get_if<Failure>(&read)) return *failure;
  auto& parts = std::get<std::map<std::string, std::string>>(read);
  if (!parts.contains(kContentTypes) || !parts.contains(kRootRels) || !parts.contains(kPresentation))
    return Failure{"The gradient template in " + root.string() + " is incomplete"};
  parts[kSlide] = slideXML(items);

  // The content types and the package relationships lead, as readers of the package expect.
  std::vector<Zip::Entry> entries;
  entries.push_back({kContentTypes, std::move(parts.extract(kContentTypes).mapped())});
  entries.push_back({kRootRels, std::move(parts.extract(kRootRels).mapped())});
  for (auto& [name, content] : parts) entries.push_back({name, std::move(content)});
  auto archive = Zip::stored(entries, Clock::current().wallNow());
  if (auto* refused = std::get_if<Zip::TooLarge>(&archive))
    return Failure{"The gradient template package is too large for a zip archive (" + refused->what + ")."};
  return std::get<std::string>(std::move(archive));
}

}  // namespace vd::companion::GradTemplate
