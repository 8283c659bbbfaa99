// Percent-decoding of URL pieces (paths, query names and values).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd {

// Replaces every "%HH" by its byte. Nothing when a "%" is not followed by two hexadecimal
// digits. With `plusAsSpace`, "+" becomes a blank (form encoding); otherwise it stays.
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace = false);

}  // namespace vd
