#include "common/Json.h"
#include "common/JsonLimits.h"
#include "common/JsonWriter.h"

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

std::optional<std::string> takeJsonString(Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::move(it->get_ref<std::string&>());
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

namespace {

template <class Value>
void write(JsonWriter& writer, const Value& value) {
  switch (value.type()) {
    case Json::value_t::object:
      writer.beginObject();
      for (const auto& [name, member] : value.items()) {
        writer.key(name);
        write(writer, member);
      }
      writer.endObject();
      return;
    case Json::value_t::array:
      writer.beginArray();
      for (const auto& item : value) write(writer, item);
      writer.endArray();
      return;
    case Json::value_t::string:
      writer.string(value.template get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      writer.boolean(value.template get<bool>());
      return;
    case Json::value_t::number_integer:
      writer.integer(value.template get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      writer.unsignedInteger(value.template get<uint64_t>());
      return;
    case Json::value_t::number_float:
      writer.number(value.template get<double>());
      return;
    // Binary values are never built and a discarded value never leaves the parser.
    case Json::value_t::binary:
    case Json::value_t::discarded:
    case Json::value_t::null:
      writer.null();
      return;
  }
}

size_t textSize(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      size_t size = 2 + (value.empty() ? 0 : value.size() - 1);  // braces and commas
      for (const auto& [name, member] : value.items()) size += jsonStringSize(name) + 1 + textSize(member);
      return size;
    }
    case Json::value_t::array: {
      size_t size = 2 + (value.empty() ? 0 : value.size() - 1);
      for (const auto& item : value) size += textSize(item);
      return size;
    }
    case Json::value_t::string:
      return jsonStringSize(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? 4 : 5;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      JsonWriter number(size_t{32});
      write(number, value);
      return number.text().size();
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
    case Json::value_t::null:
      return 4;
  }
  return 4;
}

}  // namespace

std::string dumpJson(const Json& value) {
  JsonWriter writer;
  write(writer, value);
  return writer.take();
}

size_t jsonTextSize(const Json& value) { return textSize(value); }

void appendJson(std::string& to, const Json& value) {
  JsonWriter writer(std::move(to));
  write(writer, value);
  to = writer.take();
}

std::string dumpOrderedJson(const nlohmann::ordered_json& value) {
  JsonWriter writer;
  write(writer, value);
  return writer.take();
}

Json jsonNumberOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace vd
