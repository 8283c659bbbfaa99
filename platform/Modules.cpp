#include "platform/Modules.h"

#include <dlfcn.h>

namespace vd::platform {

namespace fs = std::filesystem;

fs::path moduleFolder(const fs::path& program) {
  return (program.parent_path() / ".." / "lib" / "velkdravo").lexically_normal();
}

namespace {

// The module's place beside the running program; empty, with `problem` set, when the program's
// own file cannot be read.
fs::path modulePath(const std::string& file, std::string* problem) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return moduleFolder(program) / file;
  *problem = "the program's own file cannot be found (/proc/self/exe: " + ec.message() + ")";
  return {};
}

}  // namespace

std::string missingModule(const std::string& file) {
  std::string problem;
  const fs::path module = modulePath(file, &problem);
  if (module.empty()) return problem;
  std::error_code ec;
  if (fs::is_regular_file(module, ec)) return {};
  return module.string() + ": " + (ec ? ec.message() : "no such file");
}

ModuleEntry loadModule(const std::string& file, const char* entry) {
  std::string problem;
  const fs::path module = modulePath(file, &problem);
  if (module.empty()) return {nullptr, problem};
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {nullptr, dlerror()};
  void* found = dlsym(handle, entry);
  if (!found) return {nullptr, module.string() + " has no entry point " + entry};
  return {found, {}};
}

}  // namespace vd::platform
