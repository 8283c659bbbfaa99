#include "common/Json.h"

#include <cmath>

namespace vd {

std::optional<Json> parseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parseJsonObject(std::string_view text) {
  auto value = parseJson(text);
  if (!value || !value->is_object()) return std::nullopt;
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
