// Readers of a macro reply, the text every add-in macro answers with: "OK", "OK|" followed by
// fields joined by "|", or "ERR|" followed by a sentence for the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd::companion {

struct MacroFields {
  bool ok = false;                  // the status word is "OK"
  std::vector<std::string> parts;   // the fields after the status word
};

// Splits the reply at every "|": ok when the first piece is "OK"; parts are the pieces after
// the first ("OK" and "" give none, "OK|" gives one empty part).
MacroFields fromMacro(std::string_view reply);

// The message of an "ERR|" reply ("PowerPoint did not answer." when it has none); any other
// reply unchanged.
std::string replyError(std::string_view reply);

}  // namespace vd::companion
