#include "document/services/Img.h"

#include <algorithm>

namespace vd::files::Img {

std::optional<std::string> forPage(std::string_view data, std::string_view ext) {
  auto picture = cg(data);
  if (!picture) return std::nullopt;
  bool keepable = ext == "png" || ext == "jpg" || ext == "jpeg";
  if (keepable && std::max(picture->width, picture->height) <= uint32_t(kPageMaxSide))
    return std::string(data);
  auto smaller = scaled(*picture, kPageMaxSide);
  if (!smaller) return std::nullopt;
  return png(*smaller);
}

}  // namespace vd::files::Img
