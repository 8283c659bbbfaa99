// What a PDF font's name says: the PostScript name under what producers add to it, and the
// family, weight and slant a name spells when no installed face answers for it. Pure.
#pragma once

#include <string>
#include <string_view>

namespace vd::files {

// BaseFont without its subset tags and without an encoding's name the producer appended. A tag is
// seven characters ending in "+" ("ABCDEF+"), dropped as often as it comes, and after one of them
// six capitals and "-" before a name that begins with a capital and has no small letters (a second
// tag: TRBCSV+ICXWUR-CMMI10).
// `encoding` is a Type 0 font's CMap name: "-" and that name at the end are dropped, and so are
// "-Identity-H" and "-Identity-V" in any case. Empty for simple fonts.
std::string postScriptName(std::string_view baseFont, std::string_view encoding = {});

struct NamedStyle {
  std::string family;
  int weight = 400;
  bool italic = false;
};

// The style part after the last "-" gives the weight (bold, black, heavy: 700) and the slant
// (italic, oblique); the family is what comes before it, without "MT" and "PS".
NamedStyle styleFromName(std::string_view ps);

}  // namespace vd::files
