// Where the programs find what they ship beside their code: web pages, the gradient template
// folder, the ribbon helper script, the .desktop files. All of it lies in share/velkdravo next to
// the bin/ folder of the programs, in a build folder (copied there by the build) and in an
// installed prefix alike, so the folder is found from the running program's own location.
// Each program keeps its part in a subfolder named for it ("companion", "document").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vd {

// The running program's own file (/proc/self/exe); nothing without /proc.
std::optional<std::filesystem::path> runningProgram();

// <program folder>/../share/velkdravo for the given program file.
std::filesystem::path resourcesFolder(const std::filesystem::path& program);
// The same for the running program (/proc/self/exe); without /proc, share/velkdravo under the
// current folder.
std::filesystem::path resourcesFolder();

// The programs' parts of the folder.
inline constexpr std::string_view kCompanionResources = "companion";
inline constexpr std::string_view kDocumentResources = "document";

// One program's resources, as a value that tests point at folders of their own.
struct Bundle {
  std::filesystem::path resources;   // may not exist: then no resource is found

  // The part `name` of the running program's resources folder.
  static Bundle ofProgram(std::string_view name);

  // The named resource file, when it exists.
  std::optional<std::filesystem::path> resource(const std::string& name) const;
};

}  // namespace vd
