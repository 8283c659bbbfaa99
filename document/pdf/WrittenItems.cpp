#include "document/pdf/WrittenItems.h"

#include <cstring>

namespace vd::files {
namespace {

bool isSpace(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }

}  // namespace

bool writtenItemsWithin(std::string_view file, uint64_t limit) {
  const size_t n = file.size();
  uint64_t depth = 0, items = 0;
  // qpdf reads the file from its header on, when one is found near the start.
  size_t header = file.substr(0, 1024).find("%PDF-");
  size_t i = header == std::string_view::npos ? 0 : header;
  // Counts a token inside an array or dictionary; false once the outermost one holds too many.
  auto item = [&] { return depth == 0 || ++items <= limit; };
  while (i < n) {
    char c = file[i];
    if (isSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && file[i] != '\n' && file[i] != '\r') ++i;
    } else if (c == '(') {
      int open = 0;
      for (; i < n; ++i) {
        if (file[i] == '\\') {
          ++i;
        } else if (file[i] == '(') {
          ++open;
        } else if (file[i] == ')' && --open == 0) {
          ++i;
          break;
        }
      }
      if (!item()) return false;
    } else if ((c == '<' && i + 1 < n && file[i + 1] == '<') || c == '[') {
      ++depth;
      if (!item()) return false;
      i += c == '[' ? 1 : 2;
    } else if ((c == '>' && i + 1 < n && file[i + 1] == '>') || c == ']') {
      if (depth > 0 && --depth == 0) items = 0;
      i += c == ']' ? 1 : 2;
    } else if (c == '<') {
      while (i < n && file[i] != '>') ++i;
      ++i;
      if (!item()) return false;
    } else if (c == '>' || c == ')' || c == '{' || c == '}') {
      ++i;
    } else {
      size_t start = i++;
      while (i < n && !isSpace(file[i]) && !isDelimiter(file[i])) ++i;
      if (!item()) return false;
      if (depth == 0 && file.substr(start, i - start) == "stream") {
        size_t end = file.find("endstream", i);
        if (end == std::string_view::npos) return true;
        i = end + 9;
      }
    }
  }
  return true;
}

}  // namespace vd::files
