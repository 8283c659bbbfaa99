// One large text member of a JSON object read apart from the rest, for bodies that carry a whole
// file as base64: parsing such a body whole holds the text several times over (the parser keeps
// the token's raw characters and its unescaped value as it reads, then the value), while the
// member's raw characters are already there, in the body itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd {

struct SplitMember {
  std::string rest;        // the JSON text with the member's value emptied ("")
  std::string_view value;  // the value's characters, a view into the text given
};

// The top-level object's member `key` (its last one, as parsers keep) when its value is a text
// written without escapes or control characters, as base64 is. Nothing when the top level is not
// an object, the member is missing or is no such text, or a key is written with escapes: the text
// is then to be parsed whole. The rest is not checked here: parse it as the body.
std::optional<SplitMember> splitStringMember(std::string_view text, std::string_view key);

}  // namespace vd
