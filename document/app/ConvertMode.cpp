#include "document/app/ConvertMode.h"

#include "common/Files.h"
#include "common/Json.h"
#include "common/Numbers.h"
#include "document/pdf/PDFToSVG.h"

#include <iostream>

namespace vd::files {
namespace {

// Both callers of the converter stop at this many pages.
constexpr int kMaxPages = 60;

std::string counter(const Json& record, std::string_view key) {
  auto value = jsonNumber(record, key);
  return formatInt(value ? static_cast<int64_t>(*value) : 0);
}

}  // namespace

int convertMode(const std::vector<std::string>& args) { return convertMode(args, std::cout, std::cerr); }

int convertMode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto data = args.size() >= 3 ? readFile(args[2]) : std::nullopt;
  if (!data) {
    out << "no file\n" << std::flush;
    return 1;
  }
  std::vector<Json> pages = PDFToSVG::convert(*data, kMaxPages);

  int64_t number = 1;
  if (args.size() >= 4 && !args[3].empty()) number = parseInt(args[3]).value_or(1);
  size_t index = number < 1 ? 0 : static_cast<size_t>(number - 1);
  if (index >= pages.size()) {
    out << "no page\n" << std::flush;
    return 1;
  }
  const Json& page = pages[index];
  out << jsonString(page, "svg").value_or("") << "\n" << std::flush;
  err << "pages " << formatInt(static_cast<int64_t>(pages.size())) << " paths " << counter(page, "paths")
      << " text " << counter(page, "text") << " images " << counter(page, "images") << " masks "
      << counter(page, "clips") << "\n"
      << std::flush;
  return 0;
}

}  // namespace vd::files
