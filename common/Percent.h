// Percent-decoding of URL text ("%41" becomes "A"). Nothing else changes: a "+" stays a "+".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd {

// The decoded text; nothing when a "%" is not followed by two hex digits or when the decoded
// bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace vd
