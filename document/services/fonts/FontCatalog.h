// What fontconfig knows about the installed faces, reduced to what the font services use.
//
// Only TrueType and CFF faces count (the page and the outlines need sfnt tables), and each
// PostScript name stands for one face: when several files carry a name, the first by file path
// and index wins. Names from outside reach fontconfig only as literal pattern values, never
// through its pattern syntax, and every match is compared byte for byte afterwards, because
// fontconfig compares names ignoring case and blanks. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files::Fonts {

struct FaceFacts {
  std::string file;
  unsigned index = 0;  // face index in a collection; named instances in the upper 16 bits
  std::string postScriptName;
  std::string family;  // the first family name
  std::string style;   // the first style name
  double weightClass = 400;  // on the OpenType 1..1000 scale
  bool italic = false;       // italic or oblique
  bool arabicLetters = false;  // covers U+0627, U+0644 and U+0628
};

// Every accepted face, sorted by file and index, one per PostScript name.
std::vector<FaceFacts> installedFaces();

// The face whose PostScript name is exactly `name`; none for a name that is not valid UTF-8,
// holds a NUL, or belongs to no accepted face.
std::optional<FaceFacts> faceByPostScriptName(std::string_view name);

// The accepted faces whose first family name is exactly `family`, in member order (weight,
// then upright before italic, then style and PostScript name).
std::vector<FaceFacts> familyMembers(std::string_view family);

// The accepted face fontconfig would pick for the family name `family`, with its usual
// substitutions (a family that is not installed gets its closest stand-in); none only when no
// accepted face is installed at all.
std::optional<FaceFacts> bestMatch(std::string_view family);

// The accepted faces in fontconfig's order of preference for text set in `primary`, the faces
// that add no coverage left out: where a character missing from `primary` is looked for.
std::vector<FaceFacts> fallbackOrder(const FaceFacts& primary);

// Member order of a family's faces.
bool memberBefore(const FaceFacts& a, const FaceFacts& b);

}  // namespace vd::files::Fonts
