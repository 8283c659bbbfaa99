// JSON on nlohmann/json with the readers every program uses.
//
// Readers follow one rule: a key whose value has the wrong type counts as missing. Writing never
// throws: invalid UTF-8 is replaced and non-finite numbers become null before the writer sees them.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vd {

using Json = nlohmann::json;

// Parses a JSON text; nothing on any syntax error (no exception leaves).
std::optional<Json> parseJson(std::string_view text);

// Parses a JSON text whose top level must be an object.
std::optional<Json> parseJsonObject(std::string_view text);

// Typed readers of an object's key; nothing when `object` is not an object, the key is missing
// or its value has another type. jsonNumber accepts integers and floats, never bools.
std::optional<std::string> jsonString(const Json& object, std::string_view key);
// The text under the key, moved out of `object` (its value is left an empty text): for a large
// text read once, which is then not copied.
std::optional<std::string> takeJsonString(Json& object, std::string_view key);
std::optional<double> jsonNumber(const Json& object, std::string_view key);
std::optional<bool> jsonBool(const Json& object, std::string_view key);
const Json* jsonArray(const Json& object, std::string_view key);
const Json* jsonObject(const Json& object, std::string_view key);

// Compact JSON text through the one writer (common/JsonWriter.h); never throws (see above).
std::string dumpJson(const Json& value);
// The length of dumpJson's text, counted without writing it: a large text can be written once
// into room made for it.
size_t jsonTextSize(const Json& value);
// Appends dumpJson's text to `to`.
void appendJson(std::string& to, const Json& value);

// A number as JSON wants it: the value when finite, else null.
Json jsonNumberOrNull(double value);

}  // namespace vd
