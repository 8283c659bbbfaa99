// The few patterns the picture trace looks for in a DrawingML part and its relationships,
// scanned by hand in one pass each (no backtracking engine, so a large part costs linear time
// and constant stack). Each function matches exactly what the regular expression beside it
// would, at the first position where that expression matches ("\b" is a word boundary, word
// characters being ASCII letters, digits and "_").
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vd::files::SlidePicScan {

// "(<a:srcRect\b[^>]*>)": the first source-rectangle element, whole.
std::optional<std::string_view> sourceRect(std::string_view text);

// "\b" side "=\"(-?\d+)\"": the digits (with their sign) of the first inset of that side.
std::optional<std::string_view> inset(std::string_view element, std::string_view side);

// `head` "\b[^>]*r:embed=\"([^\"]+)\"": the relationship id of the first element that starts
// with `head` and embeds one ("<asvg:svgBlip", "svgBlip", "<a:blip").
std::optional<std::string_view> embed(std::string_view text, std::string_view head);

// Every match of "<Relationship\b[^>]*>", in order.
std::vector<std::string_view> relationships(std::string_view text);

// `name` "=\"([^\"]+)\"": the first non-empty quoted value of the attribute ("Id", "Target").
std::optional<std::string_view> attribute(std::string_view element, std::string_view name);

}  // namespace vd::files::SlidePicScan
