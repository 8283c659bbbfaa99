/*
 * Turns a menu key into an accelerator string: the character is first reduced to a key name, then
 * the modifier prefixes go in front of it.
 */
#include "platform/ui/KeyEquivalent.h"

#include <array>
#include <utility>

namespace vd::platform {

namespace {

// Keys whose accelerator name is not the character itself (X keysym names).
constexpr std::array<std::pair<char, const char*>, 24> kNamedKeys{{
    {'\r', "Return"},       {' ', "space"},       {'=', "equal"},       {'-', "minus"},
    {'+', "plus"},          {',', "comma"},       {'.', "period"},      {'/', "slash"},
    {'\\', "backslash"},    {';', "semicolon"},   {':', "colon"},       {'\'', "apostrophe"},
    {'"', "quotedbl"},      {'`', "grave"},       {'~', "asciitilde"},  {'[', "bracketleft"},
    {']', "bracketright"},  {'{', "braceleft"},   {'}', "braceright"},  {'<', "less"},
    {'>', "greater"},       {'?', "question"},    {'!', "exclam"},      {'*', "asterisk"},
}};

}  // namespace

std::string acceleratorFor(const KeyEquivalent& key) {
  // Counts bytes, so a character that takes several bytes in UTF-8 yields an empty result, just as
  // an empty key does.
  if (key.key.size() != 1) return {};
  char c = key.key[0];
  bool shift = key.shift;
  std::string name;
  if (c >= 'A' && c <= 'Z') {
    // An upper-case letter forces Shift whatever the field says: "T" with only command set gives
    // "<Control><Shift>t".
    shift = true;
    c = char(c - 'A' + 'a');
  }
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    name = std::string(1, c);
  } else {
    for (const auto& [character, keysym] : kNamedKeys) {
      if (character == c) name = keysym;
    }
  }
  // A character outside both ranges and the table, such as '#', yields nothing rather than bare
  // modifiers.
  if (name.empty()) return {};
  std::string accelerator;
  if (key.command) accelerator += "<Control>";
  if (key.option) accelerator += "<Alt>";
  if (shift) accelerator += "<Shift>";
  return accelerator + name;
}

}  // namespace vd::platform
