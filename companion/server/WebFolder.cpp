/*
 * Chooses the path without checking that it exists; an empty override counts as none.
 */
#include "companion/server/WebFolder.h"

namespace vd::companion {

std::filesystem::path webFolder(const std::optional<std::string>& qivdraWeb, const Bundle& bundle) {
  if (qivdraWeb && !qivdraWeb->empty()) return std::filesystem::path(*qivdraWeb);
  return bundle.resources / "web";
}

}  // namespace vd::companion
