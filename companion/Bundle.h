// Where the companion's own files are. The program sits in <prefix>/bin; its resources (the
// ribbon helper, the .desktop file, later the web pages and templates) in
// <prefix>/share/velkdravo, which the build fills from companion/resources.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vd::companion {

struct Bundle {
  std::filesystem::path folder;                     // the install prefix
  std::optional<std::filesystem::path> resources;   // nothing when the program has none

  // The bundle of the running program (found from /proc/self/exe).
  static Bundle ofProgram();

  // The named resource file, when it exists.
  std::optional<std::filesystem::path> resource(const std::string& name) const;
};

// The folder of the pages the server serves: QIVDRA_WEB when set and not empty, else "web" in
// the resources folder (in the bundle folder itself when there is none).
std::filesystem::path webFolder(const std::optional<std::string>& qivdraWeb, const Bundle& bundle);

}  // namespace vd::companion
