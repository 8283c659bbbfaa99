// Reading URL text: its parts, percent-decoding and query items.
//
// parseUrl follows RFC 3986's structure (scheme, authority, path, query, fragment) and is
// lenient about characters the way link senders are: it refuses white space, control and
// non-ASCII characters, a malformed scheme or port, and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vd {

struct UrlParts {
  std::string scheme;                   // empty for a relative reference
  std::optional<std::string> host;      // percent-decoded; nothing without "//"
  std::optional<std::string> port;      // digits only
  std::string path;                     // as written
  std::optional<std::string> query;     // as written, without the "?"
  std::optional<std::string> fragment;  // as written, without the "#"
};

std::optional<UrlParts> parseUrl(std::string_view text);

// Decodes every "%" and two hexadecimal digits; nothing when a "%" is not followed by two, or
// the result is not valid UTF-8. A "+" stays a "+".
std::optional<std::string> percentDecode(std::string_view text);

// The query's "&"-separated pieces in order, each split at its first "=": name and value
// percent-decoded (the text as written where decoding fails); a piece without "=" has no value.
std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(std::string_view query);

}  // namespace vd
