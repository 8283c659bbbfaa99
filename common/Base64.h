// Standard base64 (RFC 4648 alphabet, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd {

std::string base64Encode(std::string_view bytes);

// Decodes padded or unpadded base64; ASCII white space is skipped. Nothing on any other
// character or a bad length.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace vd
