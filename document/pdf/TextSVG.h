// The text of a pending run as SVG: right-to-left ordering, the Arabic normalisation and escaping
// into text that XML 1.0 accepts. Pure functions; `PDFToSVG::flushText` writes the element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

// True when any scalar of the text is right-to-left.
bool isRightToLeft(std::string_view text);

// True when the item reads left to right inside right-to-left text: it holds a left-to-right
// letter or a decimal digit and no right-to-left letter.
bool isLeftToRightItem(std::string_view item);

// The items of a right-to-left run, drawn left to right, in reading order: reversed item by item,
// with each group of left-to-right items (words, digits, Arabic-Indic digits included, and the
// separators that join them) kept in its drawing order.
std::vector<std::string> readingOrder(std::vector<std::string> items);

// The element text of a run: presentation forms of Arabic spelled with the plain letters, Arabic
// Yeh and Keheh for their Persian forms in right-to-left text without Persian-only letters, U+FFFD
// and everything XML 1.0 refuses removed, and "&", "<", ">" escaped.
std::string elementText(std::string_view text, bool rightToLeft);

// An attribute value from outside text (a family or PostScript name): valid UTF-8 that XML
// allows, with "&", the double quote and "<" escaped.
std::string attributeText(std::string_view text);

}  // namespace vd::files
