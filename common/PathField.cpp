#include "common/PathField.h"

#include "common/Base64.h"
#include "common/Text.h"

namespace vd {

std::string pathBytesKey(std::string_view key) { return std::string(key) + "B64"; }

void putPath(Json& record, std::string_view key, std::string_view bytes) {
  const std::string bytesKey = pathBytesKey(key);
  record[std::string(key)] = validUTF8(bytes);
  if (isValidUTF8(bytes)) record.erase(bytesKey);
  else record[bytesKey] = base64Encode(bytes);
}

void erasePath(Json& record, std::string_view key) {
  record.erase(std::string(key));
  record.erase(pathBytesKey(key));
}

std::optional<std::string> pathIn(const Json& record, std::string_view key) {
  auto text = jsonString(record, key);
  if (auto coded = jsonString(record, pathBytesKey(key))) {
    auto bytes = base64Decode(*coded);
    if (bytes && (!text || validUTF8(*bytes) == *text)) return bytes;
  }
  return text;
}

}  // namespace vd
