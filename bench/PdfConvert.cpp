// Converts every page (at most 60, as the program does) of one PDF and writes page N's SVG to
// <folder>/page-N.svg, so that the work matches `pdftocairo -svg` writing the whole document.
//
//   bench_pdf_convert file.pdf folder
#include "common/Files.h"
#include "document/pdf/PDFToSVG.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_pdf_convert file.pdf folder\n", stderr);
    return 2;
  }
  auto data = vd::readFile(argv[1]);
  if (!data) return 1;
  auto pages = vd::files::PDFToSVG::convert(*data, 60);
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string file = std::string(argv[2]) + "/page-" + std::to_string(i + 1) + ".svg";
    // A plain write, as pdftocairo does it (no sync to disk).
    const auto& svg = pages[i]["svg"].get_ref<const std::string&>();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 1;
    bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
    if (std::fclose(out) != 0 || !written) return 1;
  }
  return pages.empty() ? 1 : 0;
}
