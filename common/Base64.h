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

// The same, the bytes taking the text's place in its own buffer, so a large text is never held
// twice. False on the same texts as base64Decode; the text is then left garbled.
bool base64DecodeInPlace(std::string& text);

}  // namespace vd
