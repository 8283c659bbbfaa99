#include "common/Json.h"
#include "common/JsonLimits.h"

#include <cmath>

namespace vd {

bool jsonWithinLimits(std::string_view text) {
  size_t depth = 0, values = 1;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth || ++values > kMaxJsonValues) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ',':
        if (++values > kMaxJsonValues) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<Json> parseJson(std::string_view text) {
  if (!jsonWithinLimits(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parseJsonObject(std::string_view text) {
  auto value = parseJson(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::optional<nlohmann::ordered_json> parseOrderedJsonObject(std::string_view text) {
  if (!jsonWithinLimits(text)) return std::nullopt;
  auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  return value;
}

namespace {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> jsonString(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> jsonNumber(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

const Json* jsonArray(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_array() ? v : nullptr;
}

const Json* jsonObject(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_object() ? v : nullptr;
}

std::string dumpJson(const Json& value) {
  // Non-finite floats are written as null by the library; invalid UTF-8 is replaced.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json jsonNumberOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace vd
