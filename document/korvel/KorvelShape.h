// The Korvel edition's line for shaping: true tracking in place of the kern amount, pair
// kerning switched off by "kern" "0", and small capitals made from lowercase letters.
#pragma once

#include "common/Json.h"
#include "document/services/fonts/FontRequest.h"
#include "document/services/fonts/LineLayout.h"

#include <optional>
#include <string>
#include <vector>

namespace vd::files::Fonts {

// The attributed pieces of the line `text`; `amount` is the tracking in points.
std::vector<TextPiece> korvelPieces(const Json& request, const FontRequest& keys, const Font& font, double amount,
                                    const std::u16string& text);

// The text of one character cluster as a small capital: its uppercase form when it has one that
// differs and it is lowercase (a lone scalar with the Lowercase property, or equal to its own
// lowercase form); none when it stays as it is.
std::optional<std::u16string> smallCapital(const std::u16string& cluster);

}  // namespace vd::files::Fonts
