#include "document/pdf/OptionalContent.h"

namespace vd::files {
namespace {

// The identities of the group dictionaries an array lists; anything else in it is passed over.
std::set<int64_t> groups(const PdfObject& list) {
  std::set<int64_t> found;
  for (const auto& group : list.elements()) {
    if (!group.isDictionary()) continue;
    if (auto id = group.identity()) found.insert(*id);
  }
  return found;
}

}  // namespace

std::set<int64_t> offGroups(const PdfObject& catalog) {
  PdfObject properties = catalog.get("OCProperties");
  PdfObject configuration = properties.get("D");
  std::set<int64_t> off;
  if (configuration.get("BaseState").name() == "OFF") {
    off = groups(properties.get("OCGs"));
    for (int64_t on : groups(configuration.get("ON"))) off.erase(on);
  }
  off.merge(groups(configuration.get("OFF")));
  return off;
}

}  // namespace vd::files
