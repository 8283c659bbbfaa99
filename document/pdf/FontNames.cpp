#include "document/pdf/FontNames.h"

#include "common/Text.h"

#include <algorithm>

namespace vd::files {
namespace {

constexpr size_t kTag = 7;  // six letters and the separator

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isSmall(char c) { return c >= 'a' && c <= 'z'; }

// Drops "-" + `suffix` from the end of `name`; false when it is not there.
bool dropSuffix(std::string_view& name, std::string_view suffix) {
  if (suffix.empty() || name.size() <= suffix.size() + 1 || !endsWith(name, suffix) ||
      name[name.size() - suffix.size() - 1] != '-') {
    return false;
  }
  name.remove_suffix(suffix.size() + 1);
  return true;
}

}  // namespace

std::string postScriptName(std::string_view baseFont, std::string_view encoding) {
  std::string_view name = baseFont;
  bool tagged = false;
  while (name.size() > kTag && name[kTag - 1] == '+') {
    name.remove_prefix(kTag);
    tagged = true;
  }
  if (!dropSuffix(name, encoding) && !dropSuffix(name, "Identity-H")) dropSuffix(name, "Identity-V");
  // A family of six capitals is real (XYDASH-Medium, FZXBSK--GBK1-0): only a name of its own after
  // the "-", a capital first and no small letters as style words have, marks the six as a tag.
  std::string_view rest = name.size() > kTag ? name.substr(kTag) : std::string_view();
  if (tagged && !rest.empty() && name[kTag - 1] == '-' && isCapital(rest[0]) &&
      std::all_of(name.begin(), name.begin() + kTag - 1, isCapital) && std::none_of(rest.begin(), rest.end(), isSmall)) {
    name = rest;
  }
  return std::string(name);
}

NamedStyle styleFromName(std::string_view ps) {
  NamedStyle style;
  std::string_view base = ps;
  size_t dash = ps.rfind('-');
  if (dash != std::string_view::npos) {
    std::string words = lowerASCII(ps.substr(dash + 1));
    base = ps.substr(0, dash);
    auto has = [&](std::string_view word) { return words.find(word) != std::string::npos; };
    if (has("bold") || has("black") || has("heavy")) style.weight = 700;
    if (has("italic") || has("oblique")) style.italic = true;
  }
  style.family = replaceAll(replaceAll(base, "MT", ""), "PS", "");
  return style;
}

}  // namespace vd::files
