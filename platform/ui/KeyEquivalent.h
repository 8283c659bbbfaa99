// A menu item's key equivalent, written as the programs' menus name it (a key with Command,
// Option and Shift), and its translation to the keyboard of a Linux desktop: Command becomes
// Ctrl and Option becomes Alt, so Option-Command-T is Ctrl+Alt+T.
#pragma once

#include <string>

namespace vd::platform {

struct KeyEquivalent {
  // One character: a letter, a digit, punctuation, a space, or Return ("\r"). An upper-case
  // letter stands for Shift with that letter. Empty: the item has no key equivalent.
  std::string key;
  bool command = true;
  bool option = false;
  bool shift = false;
};

// The key equivalent in GTK's accelerator syntax ("<Control><Alt>t", "<Control>Return",
// "<Control>equal"); empty when there is none or the key has no name here.
std::string acceleratorFor(const KeyEquivalent& key);

}  // namespace vd::platform
