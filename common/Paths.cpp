#include "common/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vd::Paths {

path home() {
  if (const char* h = std::getenv("HOME"); h && *h) return path(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return path(pw->pw_dir);
  return path("/");
}

path library() { return home() / "Library"; }
path logFile() { return library() / "Logs" / "Velk Dravo.log"; }
path caches() { return library() / "Caches" / "Velk Dravo"; }
path preferences() { return library() / "Preferences"; }
path applicationScripts() { return library() / "Application Scripts" / "com.microsoft.Powerpoint"; }

path runtimeFolder() {
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return path(r) / "velkdravo";
  return caches() / "run";
}

bool isInside(const path& folder, const path& candidate) {
  path base = folder.lexically_normal();
  path full = candidate.lexically_normal();
  auto rel = full.lexically_relative(base);
  if (rel.empty()) return false;
  auto first = *rel.begin();
  return first != ".." && first != ".";
}

}  // namespace vd::Paths
