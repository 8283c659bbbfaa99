// Converts every page (at most 60, as the program does) of one PDF and writes page N's SVG to
// <folder>/page-N.svg, so that the work matches `pdftocairo -svg` writing the whole document.
// With --page, converts that page alone, as the program's --convert does, and writes its SVG to
// the file (which may be /dev/null), so that the work matches `mutool draw -F svg` of one page.
//
//   bench_pdf_convert file.pdf folder
//   bench_pdf_convert --page N file.pdf out.svg
#include "common/Files.h"
#include "common/Numbers.h"
#include "document/pdf/PDFToSVG.h"

#include <cstdio>
#include <string>

namespace {

// A plain write, as the other tools do it (no sync to disk).
bool write(const std::string& file, const std::string& svg) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--page") {
    auto number = vd::parseInt(argv[2]);
    auto data = vd::readFile(argv[3]);
    if (!number || !data) return 1;
    auto one = vd::files::PDFToSVG::convertPage(*data, int(*number), 60);
    if (!one.record) return 1;
    return write(argv[4], (*one.record)["svg"].get_ref<const std::string&>()) ? 0 : 1;
  }
  if (argc != 3) {
    std::fputs("usage: bench_pdf_convert file.pdf folder | --page N file.pdf out.svg\n", stderr);
    return 2;
  }
  auto data = vd::readFile(argv[1]);
  if (!data) return 1;
  auto pages = vd::files::PDFToSVG::convert(*data, 60);
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string file = std::string(argv[2]) + "/page-" + std::to_string(i + 1) + ".svg";
    if (!write(file, pages[i]["svg"].get_ref<const std::string&>())) return 1;
  }
  return pages.empty() ? 1 : 0;
}
