/*
 * Builds both extension lists on first use and never frees them, so the returned references stay
 * valid even while the program shuts down.
 */
#include "document/dialogs/Dialogs.h"

namespace vd::files {

const std::vector<std::string>& Dialogs::IMAGES() {
  static const auto* images = new std::vector<std::string>{
      "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "heic", "heif", "webp"};
  return *images;
}

const std::vector<std::string>& Dialogs::KINDS() {
  static const auto* kinds = [] {
    auto* all = new std::vector<std::string>{"dravo", "svg", "svgz", "ai", "pdf", "pptx", "potx", "ppsx", "ppt"};
    // The pictures follow the nine document kinds, making 19 entries.
    all->insert(all->end(), IMAGES().begin(), IMAGES().end());
    return all;
  }();
  return *kinds;
}

}  // namespace vd::files
