// Shared helpers of the PDF conversion tests.
#pragma once

#include "common/Json.h"
#include "document/pdf/PDFToSVG.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/PeakMemory.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace vd::test {

// Content text and the SVG elements it must give.
struct ContentCase {
  const char* content;
  const char* elements;
};

// The record of the only page of a US Letter document with this content.
inline Json convertOne(const std::string& content, const std::string& resources = "<< >>",
                       const std::string& entries = "") {
  auto records = files::PDFToSVG::convert(onePagePdf(content, resources, entries), 60);
  return records.size() == 1 ? records[0] : Json();
}

// The page's SVG elements between the frame's opening tag and "</svg>".
inline std::string body(const Json& record) {
  std::string svg = record.value("svg", "");
  size_t open = svg.find('>');
  size_t close = svg.rfind("</svg>");
  if (open == std::string::npos || close == std::string::npos || close < open) return svg;
  return svg.substr(open + 1, close - open - 1);
}

// The texts of the page's <text> elements, in order.
inline std::vector<std::string> texts(const Json& page) {
  std::vector<std::string> found;
  std::string svg = page.value("svg", "");
  static const std::regex element(R"(<text [^>]*>([^<]*)</text>)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

// The memory `work` adds at its peak, in MiB, measured in a forked child so that the test process
// keeps its own figures: the child's high-water mark is reset at the start, and its resident size
// then is subtracted. -1 when the child could not run or report.
inline double peakMiB(const std::function<void()>& work) {
  auto kib = peakGrowthKiB(work);
  return kib ? double(*kib) / 1024 : -1;
}

}  // namespace vd::test
