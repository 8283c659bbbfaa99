// A table case's label as a test name: gtest allows letters, digits and "_" only.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vd::test {

inline std::string caseName(std::string_view label) {
  std::string name;
  for (char ch : label)
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  return name;
}

}  // namespace vd::test
