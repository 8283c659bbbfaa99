// The companion's bundle: the folder it runs from and its resources folder (see Resources.h),
// as one value that tests point at folders of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vd::companion {

struct Bundle {
  std::filesystem::path folder;                     // the tree the program was built in
  std::optional<std::filesystem::path> resources;   // nothing when the program has none

  // The bundle of the running program: the resources folder of its tree, when it exists.
  static Bundle ofProgram();

  // The named resource file, when it exists.
  std::optional<std::filesystem::path> resource(const std::string& name) const;
};

// The folder of the pages the server serves: QIVDRA_WEB when set and not empty, else "web" in
// the resources folder (in the bundle folder itself when there is none).
std::filesystem::path webFolder(const std::optional<std::string>& qivdraWeb, const Bundle& bundle);

}  // namespace vd::companion
