// The content of a page or of a Form XObject: its streams and the resources they draw with.
//
// A form's content has the content that invoked it as parent, and a resource that the form's own
// resources lack is looked up there, and so on outward.
#pragma once

#include "document/pdf/PdfObject.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vd::files {

class ContentStream {
 public:
  ContentStream(std::vector<PdfObject> streams, PdfObject resources, const ContentStream* parent)
      : streams_(std::move(streams)), resources_(std::move(resources)), parent_(parent) {}

  // The resource `name` of `category` ("XObject", "ExtGState", ...), searched outward.
  std::optional<PdfObject> resource(std::string_view category, std::string_view name) const;
  const std::vector<PdfObject>& streams() const { return streams_; }

 private:
  std::vector<PdfObject> streams_;
  PdfObject resources_;
  const ContentStream* parent_;
};

}  // namespace vd::files
