#include "document/app/ConvertMode.h"

#include "common/Files.h"
#include "common/Json.h"
#include "common/Numbers.h"
#include "common/ProcessEnd.h"
#include "document/base/Settings.h"
#include "document/pdf/PDFToSVG.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace vd::files {
namespace {

// Both callers of the converter stop at this many pages.
constexpr int kMaxPages = 60;
constexpr int64_t kMiB = 1 << 20;

std::string counter(const Json& record, std::string_view key) {
  auto value = jsonNumber(record, key);
  return formatInt(value ? static_cast<int64_t>(*value) : 0);
}

// What a conversion holds until it is dropped: the file's bytes and the document read from them,
// dropped in that order's reverse.
struct Held {
  std::optional<std::string> data;
  PDFToSVG::OnePage one;
};

int convert(const std::string& file, const std::optional<std::string>& page, std::ostream& out, std::ostream& err,
            Held& held) {
  // The same limit as a file opened in a window: a file is read whole before it is converted.
  const int64_t maxBytes = std::max<int64_t>(settings().MAX_BYTES, 0);
  std::error_code readError;
  auto& data = held.data;
  data = readFile(file, uint64_t(maxBytes), &readError);
  if (!data) {
    out << "no file\n" << std::flush;
    std::error_code sizeError;
    uintmax_t size = std::filesystem::file_size(file, sizeError);
    if (readError == std::errc::file_too_large && !sizeError)
      err << "Cannot read " << file << ": it is " << formatInt(int64_t(size / kMiB)) << " MB, and files up to "
          << formatInt(maxBytes / kMiB) << " MB can be converted.\n";
    else
      err << "Cannot read " << file << ": " << readError.message() << ".\n";
    err << std::flush;
    return 1;
  }
  int64_t number = 1;
  if (page && !page->empty()) number = parseInt(*page).value_or(1);
  number = std::max<int64_t>(number, 1);

  auto& one = held.one;
  one = PDFToSVG::convertPage(*data, int(std::min<int64_t>(number, kMaxPages + 1)), kMaxPages);
  if (!one.record) {
    out << "no page\n" << std::flush;
    if (one.pages == 0)
      err << "No page of " << file << " can be read: it is not a PDF, or it needs a password.\n";
    else if (number > one.pages)
      err << "There is no page " << formatInt(number) << " in " << file << ": pages 1 to " << formatInt(one.pages)
          << " can be converted.\n";
    else
      err << "Page " << formatInt(number) << " of " << file << " cannot be read.\n";
    err << std::flush;
    return 1;
  }
  const Json& record = *one.record;
  // Printed from the record itself: a page of a million segments is not copied again.
  auto svg = record.find("svg");
  if (svg != record.end() && svg->is_string()) out << svg->get_ref<const std::string&>();
  out << "\n" << std::flush;
  err << "pages " << formatInt(one.pages) << " paths " << counter(record, "paths") << " text "
      << counter(record, "text") << " images " << counter(record, "images") << " masks "
      << counter(record, "clips") << "\n"
      << std::flush;
  return 0;
}

}  // namespace

void convertMode(const std::string& file, const std::optional<std::string>& page) {
  // The process ends once the page is printed, the document it was read from still held: freeing
  // it would cost a large document up to a tenth of the page's time.
  Held held;
  endProcess(convert(file, page, std::cout, std::cerr, held));
}

int convertMode(const std::string& file, const std::optional<std::string>& page, std::ostream& out,
                std::ostream& err) {
  Held held;
  return convert(file, page, out, err, held);
}

}  // namespace vd::files
