#include "document/pdf/ContentStream.h"

namespace vd::files {

std::optional<PdfObject> ContentStream::resource(std::string_view category, std::string_view name) const {
  for (const ContentStream* content = this; content; content = content->parent_) {
    PdfObject value = content->resources_.get(category).get(name);
    if (!value.isNull()) return value;
  }
  return std::nullopt;
}

}  // namespace vd::files
