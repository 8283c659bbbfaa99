#include "companion/powerpoint/MacroReply.h"

#include "common/Text.h"

namespace vd::companion {

MacroFields fromMacro(std::string_view reply) {
  std::vector<std::string> pieces = split(reply, '|');
  MacroFields fields;
  fields.ok = pieces.front() == "OK";
  fields.parts.assign(pieces.begin() + 1, pieces.end());
  return fields;
}

std::string replyError(std::string_view reply) {
  if (!startsWith(reply, "ERR|")) return std::string(reply);
  reply.remove_prefix(4);
  // An empty notice or log line would tell the user nothing.
  if (reply.empty()) return "PowerPoint did not answer.";
  return std::string(reply);
}

}  // namespace vd::companion
