// The bounds within which JSON from outside the process is read (kMaxJsonDepth and
// kMaxJsonValues, common/Limits.h). parseJson and parseJsonObject (common/Json.h) check them
// first and give nothing for a text past them; every JSON text from outside is read through
// those or through parseOrderedJsonObject here.
#pragma once

#include "common/Json.h"
#include "common/Limits.h"

#include <optional>
#include <string_view>

namespace vd {

// True when the text nests arrays and objects no deeper than kMaxJsonDepth and holds at most
// kMaxJsonValues values. One pass over the bytes, nothing allocated; the text need not be valid
// JSON.
bool jsonWithinLimits(std::string_view text);

// A JSON text whose top level must be an object, its keys kept in the order they were written;
// nothing on any syntax error or past the limits.
std::optional<nlohmann::ordered_json> parseOrderedJsonObject(std::string_view text);

// Its compact text, keys in the order they were written, as dumpJson writes (common/JsonWriter.h).
std::string dumpOrderedJson(const nlohmann::ordered_json& value);

}  // namespace vd
