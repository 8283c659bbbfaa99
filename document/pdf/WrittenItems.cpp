#include "document/pdf/WrittenItems.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace vd::files {
namespace {

bool isSpace(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// An integer token: an optional sign and digits.
bool isInteger(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
}

// What the text at `i` is, as qpdf's tokeniser splits it: white space and comments, an array or
// dictionary opening or closing, a name, or another value (a string, a number, a word, or a token
// the parser reads as null). `i` moves past it.
Token nextToken(std::string_view text, size_t& i) {
  const size_t n = text.size();
  char c = text[i];
  if (isSpace(c)) {
    ++i;
    return Token::space;
  }
  if (c == '%') {
    while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
    return Token::space;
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
    return Token::value;
  }
  bool doubled = i + 1 < n && text[i + 1] == c;
  if (c == '<' && doubled) {
    i += 2;
    return Token::dictOpen;
  }
  if (c == '>' && doubled) {
    i += 2;
    return Token::dictClose;
  }
  if (c == '[' || c == ']') {
    ++i;
    return c == '[' ? Token::arrayOpen : Token::arrayClose;
  }
  if (c == '<') {
    // A hex string ends at ">" or, taking it along, at its first character that is neither a hex
    // digit nor space: whatever follows is read on its own.
    for (++i; i < n;) {
      char d = text[i++];
      if (d == '>' || !(isHexDigit(d) || isSpace(d))) break;
    }
    return Token::value;
  }
  if (c == ')' || c == '>' || c == '{' || c == '}') {
    ++i;
    return Token::value;
  }
  size_t start = i++;
  while (i < n && !isSpace(text[i]) && !isDelimiter(text[i])) ++i;
  if (c == '/') return Token::name;
  std::string_view word = text.substr(start, i - start);
  if (word == "R") return Token::r;
  return isInteger(word) ? Token::integer : Token::value;
}

// The value of an integer token: an optional sign and digits. Nothing for any other token, and for
// one past 64 bits, which qpdf refuses too.
std::optional<int64_t> integerToken(std::string_view token) {
  if (!isInteger(token)) return std::nullopt;
  bool negative = token[0] == '-';
  if (token[0] == '+' || token[0] == '-') token.remove_prefix(1);
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), magnitude);
  if (error != std::errc() || magnitude > uint64_t(INT64_MAX)) return std::nullopt;
  return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

// The next token after white space and comments, when it is an integer.
std::optional<int64_t> nextInteger(std::string_view text, size_t& i) {
  while (i < text.size()) {
    size_t start = i;
    Token token = nextToken(text, i);
    if (token == Token::space) continue;
    if (token != Token::integer) return std::nullopt;
    return integerToken(text.substr(start, i - start));
  }
  return std::nullopt;
}

}  // namespace

int64_t ItemNesting::element(bool name, bool integer) {
  if (levels_.empty()) return 1;
  Level& level = levels_.back();
  bool valueBefore = level.value;
  int64_t made = 1;
  if (level.dictionary) {
    if (level.value || name) {
      level.value = !level.value;
    } else {
      made = 2;
    }
  }
  if (!integer) {
    level.integers = 0;
  } else {
    if (level.integers == 2) {
      level.valueBefore[0] = level.valueBefore[1];
      level.made[0] = level.made[1];
      level.integers = 1;
    }
    level.valueBefore[level.integers] = valueBefore;
    level.made[level.integers] = made;
    ++level.integers;
  }
  return made;
}

int64_t ItemNesting::read(Token token) {
  switch (token) {
    case Token::space:
      return 0;
    case Token::arrayOpen:
    case Token::dictOpen: {
      int64_t items = element(false, false);
      levels_.push_back({token == Token::dictOpen});
      return items;
    }
    case Token::arrayClose:
    case Token::dictClose:
      if (!levels_.empty() && levels_.back().dictionary == (token == Token::dictClose)) {
        levels_.pop_back();
        if (!levels_.empty()) levels_.back().integers = 0;
        return 0;
      }
      return element(false, false);
    case Token::r:
      if (!levels_.empty() && levels_.back().integers == 2) {
        // The two integers become one reference, read where the first of them was.
        Level& level = levels_.back();
        int64_t undone = level.made[0] + level.made[1];
        level.value = level.valueBefore[0];
        level.integers = 0;
        return element(false, false) - undone;
      }
      return element(false, false);
    case Token::name:
      return element(true, false);
    case Token::integer:
      return element(false, true);
    case Token::value:
      return element(false, false);
  }
  return 1;
}

bool writtenItemsWithin(std::string_view file, uint64_t limit) {
  const size_t n = file.size();
  ItemNesting nesting;
  uint64_t items = 0;
  // qpdf reads the file from its header on, when one is found near the start.
  size_t header = file.substr(0, 1024).find("%PDF-");
  size_t i = header == std::string_view::npos ? 0 : header;
  while (i < n) {
    size_t start = i;
    Token token = nextToken(file, i);
    if (token == Token::space) continue;
    bool inside = !nesting.outside();
    int64_t made = nesting.read(token);
    // Only what an outermost array or dictionary holds, that one included, is counted.
    if (inside || !nesting.outside()) {
      items += uint64_t(made);
      if (ItemNesting::past(items, limit, token)) return false;
    }
    if (inside && nesting.outside()) items = 0;
    if (!inside && token == Token::value && file.substr(start, i - start) == "stream") {
      size_t end = file.find("endstream", i);
      if (end == std::string_view::npos) return true;
      i = end + 9;
    }
  }
  return true;
}

WrittenObject writtenObject(std::string_view text, size_t at, uint64_t limit) {
  WrittenObject object;
  ItemNesting nesting;
  size_t i = at;
  while (i < text.size()) {
    Token token = nextToken(text, i);
    if (token == Token::space) continue;
    object.items += uint64_t(nesting.read(token));
    if (nesting.outside() || ItemNesting::past(object.items, limit, token)) break;
  }
  object.end = i;
  return object;
}

uint64_t itemsFromAnywhere(std::string_view text, uint64_t limit) {
  // Every token read from any place starts with a delimiter or is (the end of) a run of other
  // characters; one that starts inside such a run is the run's end. Each may be a value where a
  // dictionary key belongs: two items.
  uint64_t items = 0;
  bool inRun = false;
  for (size_t i = 0; i < text.size() && items <= limit; ++i) {
    char c = text[i];
    bool run = !isSpace(c) && !isDelimiter(c);
    if (isDelimiter(c) || (run && !inRun)) items += 2;
    inRun = run;
  }
  return items;
}

std::optional<std::vector<PackedEntry>> packedEntries(std::string_view data, int64_t count) {
  std::vector<PackedEntry> entries;
  size_t i = 0;
  for (int64_t k = 0; k < count; ++k) {
    auto number = nextInteger(data, i);
    auto offset = nextInteger(data, i);
    if (!number || !offset || *number < INT_MIN || *number > INT_MAX || *offset < INT_MIN || *offset > INT_MAX) {
      return std::nullopt;
    }
    entries.push_back({int(*number), *offset});
  }
  return entries;
}

uint64_t leadingPairs(std::string_view data) {
  uint64_t pairs = 0;
  size_t i = 0;
  while (nextInteger(data, i) && nextInteger(data, i)) ++pairs;
  return pairs;
}

uint64_t writtenObjects(std::string_view file) {
  uint64_t objects = 0;
  for (size_t at = file.find("obj"); at != std::string_view::npos; at = file.find("obj", at + 3)) {
    // The word ends where no letter, digit or underscore follows, as a regular expression's \b.
    bool ends = at + 3 == file.size() || !isWordChar(file[at + 3]);
    if (at > 0 && isSpace(file[at - 1]) && ends) ++objects;
  }
  return objects;
}

}  // namespace vd::files
