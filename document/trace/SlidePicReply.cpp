#include "document/trace/SlidePic.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "document/base/Edition.h"

#include <cmath>

namespace vd::files::SlidePic {

namespace {

constexpr size_t kFields = 9;
constexpr size_t kNameChars = 80;
// The longest file name kept, in bytes: the system allows 255, and the atomic write's temporary
// file adds up to 14.
constexpr size_t kFileNameBytes = 240;

// The text after its first `count` characters; "" when it is shorter.
std::string_view dropChars(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) nextScalar(text, i);
  return text.substr(i);
}

// A frame field as a number: 0 when it is not one or not finite.
double number(std::string_view field) {
  auto value = parseDouble(field);
  return value && std::isfinite(*value) ? *value : 0;
}

}  // namespace

std::variant<Copied, std::string> readReply(std::string_view reply, const std::string& slide,
                                            const std::string& shape) {
  if (!startsWith(reply, "OK|")) return std::string(dropChars(reply, 4));
  auto fields = split(reply.substr(3), '|');
  if (fields.size() < kFields) return "PowerPoint answered: " + prefixChars(reply, 120);
  Copied copied;
  copied.name = fields[7].empty() ? "Picture" : fields[7];
  copied.origin = Json::object({{"slide", slide},
                                {"shape", shape},
                                {"name", copied.name},
                                {"l", number(fields[0])},
                                {"t", number(fields[1])},
                                {"w", number(fields[2])},
                                {"h", number(fields[3])},
                                {"rot", number(fields[4])},
                                {"fh", fields[5] == "1"},
                                {"fv", fields[6] == "1"}});
  return copied;
}

std::string fileName(std::string_view name, std::string_view ext) {
  std::string safe = prefixChars(replaceAll(replaceAll(name, "/", "-"), std::string_view("\0", 1), "-"), kNameChars);
  // Whole characters come off the end until the name fits the file system.
  while (!safe.empty() && safe.size() + 1 + ext.size() > kFileNameBytes) {
    size_t cut = safe.size() - 1;
    while (cut > 0 && (uint8_t(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  return safe + "." + std::string(ext);
}

std::string tracePrefix() { return edition().traceTitlePrefix; }

}  // namespace vd::files::SlidePic
