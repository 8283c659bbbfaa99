#include "document/pdf/WrittenItems.h"

#include <cstring>

namespace vd::files {
namespace {

bool isSpace(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What the text at `i` is, as qpdf's tokeniser would split it: white space and comments, an array
// or dictionary opening or closing, or a value (a string, a name, a number or a word). `i` moves
// past it. Stray closing brackets and braces count as space, as the tokeniser makes no object of
// them.
enum class Lexeme { space, open, close, value };

Lexeme nextLexeme(std::string_view text, size_t& i) {
  const size_t n = text.size();
  char c = text[i];
  if (isSpace(c)) {
    ++i;
    return Lexeme::space;
  }
  if (c == '%') {
    while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
    return Lexeme::space;
  }
  if (c == '(') {
    int open = 0;
    for (; i < n; ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '(') {
        ++open;
      } else if (text[i] == ')' && --open == 0) {
        ++i;
        break;
      }
    }
    return Lexeme::value;
  }
  if ((c == '<' && i + 1 < n && text[i + 1] == '<') || c == '[') {
    i += c == '[' ? 1 : 2;
    return Lexeme::open;
  }
  if ((c == '>' && i + 1 < n && text[i + 1] == '>') || c == ']') {
    i += c == ']' ? 1 : 2;
    return Lexeme::close;
  }
  if (c == '<') {
    while (i < n && text[i] != '>') ++i;
    ++i;
    return Lexeme::value;
  }
  if (c == '>' || c == ')' || c == '{' || c == '}') {
    ++i;
    return Lexeme::space;
  }
  ++i;
  while (i < n && !isSpace(text[i]) && !isDelimiter(text[i])) ++i;
  return Lexeme::value;
}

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
    size_t start = i;
    switch (nextLexeme(file, i)) {
      case Lexeme::space:
        break;
      case Lexeme::open:
        ++depth;
        if (!item()) return false;
        break;
      case Lexeme::close:
        if (depth > 0 && --depth == 0) items = 0;
        break;
      case Lexeme::value:
        if (!item()) return false;
        if (depth == 0 && file.substr(start, i - start) == "stream") {
          size_t end = file.find("endstream", i);
          if (end == std::string_view::npos) return true;
          i = end + 9;
        }
        break;
    }
  }
  return true;
}

uint64_t writtenItems(std::string_view text, uint64_t limit) {
  uint64_t items = 0;
  for (size_t i = 0; i < text.size() && items <= limit;) {
    Lexeme lexeme = nextLexeme(text, i);
    if (lexeme == Lexeme::open || lexeme == Lexeme::value) ++items;
  }
  return items;
}

uint64_t writtenObjects(std::string_view file) {
  uint64_t objects = 0;
  for (size_t at = file.find("obj"); at != std::string_view::npos; at = file.find("obj", at + 3)) {
    // The word ends where no letter, digit or underscore follows, as a regular expression's \b.
    bool ends = at + 3 == file.size() || !isWordChar(file[at + 3]);
    if (at > 0 && (isSpace(file[at - 1]) || file[at - 1] == '\v') && ends) ++objects;
  }
  return objects;
}

}  // namespace vd::files
