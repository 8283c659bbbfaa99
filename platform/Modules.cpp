#include "platform/Modules.h"

#include <dlfcn.h>

namespace vd::platform {

namespace fs = std::filesystem;

fs::path moduleFolder(const fs::path& program) {
  return (program.parent_path() / ".." / "lib" / "velkdravo").lexically_normal();
}

ModuleEntry loadModule(const std::string& file, const char* entry) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {nullptr, "the program's own file cannot be found (/proc/self/exe: " + ec.message() + ")"};
  const fs::path module = moduleFolder(program) / file;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {nullptr, dlerror()};
  void* found = dlsym(handle, entry);
  if (!found) return {nullptr, module.string() + " has no entry point " + entry};
  return {found, {}};
}

}  // namespace vd::platform
