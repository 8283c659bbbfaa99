// Font files made by the tests from the fonts of Debian packages.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vd::test {

// The TrueType file `source` rebuilt under a name of its own (its name table replaced, so that
// it installs beside the original as the face `postScriptName`), its table directory listing
// `overlapping` more tables that each cover all of its table data. Empty when `source` cannot be
// read as a TrueType file.
std::string overlappingTablesFont(const std::filesystem::path& source, const std::string& postScriptName,
                                  size_t overlapping);

// The TrueType file `source` rebuilt under a name of its own as above, with one more table of
// `padding` bytes that a font file rebuilt from its tables keeps: a large font made from a small one.
std::string paddedFont(const std::filesystem::path& source, const std::string& postScriptName, size_t padding);

}  // namespace vd::test
