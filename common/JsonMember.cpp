#include "common/JsonMember.h"

namespace vd {

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  size_t at() const { return i_; }
  bool done() {
    skipSpace();
    return i_ == text_.size();
  }
  bool take(char c) {
    skipSpace();
    if (i_ >= text_.size() || text_[i_] != c) return false;
    ++i_;
    return true;
  }
  char peek() {
    skipSpace();
    return i_ < text_.size() ? text_[i_] : '\0';
  }
  // A string whose opening quote is next: its characters between the quotes; `escaped` tells
  // whether it holds an escape. Nothing when it does not end.
  std::optional<std::string_view> string(bool* escaped) {
    if (!take('"')) return std::nullopt;
    const size_t from = i_;
    *escaped = false;
    while (i_ < text_.size() && text_[i_] != '"') {
      if (text_[i_] == '\\') {
        *escaped = true;
        ++i_;
      }
      ++i_;
    }
    if (i_ >= text_.size()) return std::nullopt;
    return text_.substr(from, i_++ - from);
  }
  // Any other value: an object or array to its matching end (texts inside skipped), or a word or
  // number to the next delimiter.
  bool skipValue() {
    skipSpace();
    int depth = 0;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '"') {
        bool escaped;
        if (!string(&escaped)) return false;
        if (depth == 0) return true;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if (c == '}' || c == ']') {
        if (depth == 0) return true;  // the end of the enclosing object
        if (--depth == 0) {
          ++i_;
          return true;
        }
      } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        return true;
      }
      ++i_;
    }
    return depth == 0;
  }

 private:
  void skipSpace() {
    while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r')) ++i_;
  }

  std::string_view text_;
  size_t i_ = 0;
};

bool plainText(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

std::optional<SplitMember> splitStringMember(std::string_view text, std::string_view key) {
  Scanner s(text);
  if (!s.take('{')) return std::nullopt;
  std::optional<std::string_view> found;  // the last value of `key` while it is a plain text
  size_t from = 0;
  if (s.peek() != '}') {
    do {
      bool escaped = false;
      auto name = s.string(&escaped);
      if (!name || escaped || !s.take(':')) return std::nullopt;
      const bool wanted = *name == key;
      if (s.peek() == '"') {
        auto value = s.string(&escaped);
        if (!value) return std::nullopt;
        if (wanted) {
          found = !escaped && plainText(*value) ? value : std::nullopt;
          from = size_t(value->data() - text.data());
        }
      } else {
        if (!s.skipValue()) return std::nullopt;
        if (wanted) found.reset();
      }
    } while (s.take(','));
  }
  if (!s.take('}') || !s.done() || !found) return std::nullopt;
  std::string rest;
  rest.reserve(text.size() - found->size());
  rest.append(text.substr(0, from)).append(text.substr(from + found->size()));
  return SplitMember{std::move(rest), *found};
}

}  // namespace vd
