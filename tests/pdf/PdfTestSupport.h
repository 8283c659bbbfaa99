// Shared helpers of the PDF conversion tests.
#pragma once

#include "common/Json.h"
#include "document/pdf/PDFToSVG.h"
#include "tests/support/PdfFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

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

// The memory `work` adds at its peak, in MiB, measured in a forked child so that the test process
// keeps its own figures: the child's high-water mark is reset at the start, and its resident size
// then is subtracted. -1 when the child could not run or report.
inline double peakMiB(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    auto statusKiB = [](const char* key) {
      long kib = -1;
      if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
          if (std::strncmp(line, key, std::strlen(key)) == 0) std::sscanf(line + std::strlen(key), "%ld", &kib);
        }
        std::fclose(status);
      }
      return kib;
    };
    if (FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", reset);
      std::fclose(reset);
    }
    long start = statusKiB("VmRSS:");
    work();
    long peak = statusKiB("VmHWM:");
    double mib = start < 0 || peak < 0 ? -1 : double(peak - start) / 1024;
    ssize_t written = write(fds[1], &mib, sizeof mib);
    _exit(written == sizeof mib ? 0 : 1);
  }
  close(fds[1]);
  double mib = -1;
  if (child < 0 || read(fds[0], &mib, sizeof mib) != sizeof mib) mib = -1;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return mib;
}

}  // namespace vd::test
