// The one JSON writer of every program: text appended straight into one string, numbers through
// std::to_chars, strings escaped in one pass. dumpJson (common/Json.h) writes a nlohmann tree
// through it; answers written often (a shaped line) use it directly and never build a tree.
//
// The text is compact and the same, byte for byte, as nlohmann/json's compact dump with invalid
// UTF-8 replaced: a float is written with the shortest digits that read back as the same double,
// in plain notation while its decimal point lies between 4 places left of the first digit and 15
// places right of it ("0.0001", "12.0", "123456789012345.0"), else as "1e-05" or "1.5e+16"; a
// whole float keeps ".0" while an integer has none; a non-finite float is null. In strings '"',
// '\\' and the controls below U+0020 are escaped ("\b", "\f", "\n", "\r", "\t", else "\u001f"),
// every other valid UTF-8 sequence is copied and each maximal invalid subsequence becomes
// U+FFFD. The writer does not check that keys and values alternate; the caller's nesting is the
// text's nesting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vd {

class JsonWriter {
 public:
  // `expected` bytes are reserved at once.
  explicit JsonWriter(size_t expected = 256) { out_.reserve(expected); }
  // Writes on after the text in `start`, into its room.
  explicit JsonWriter(std::string start) : out_(std::move(start)) {}

  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }

  // A key of the object being written; its value follows.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& number(double value);
  JsonWriter& integer(int64_t value);
  JsonWriter& unsignedInteger(uint64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A value already written as JSON text (by appendJsonString, say), copied as it stands.
  JsonWriter& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate() {
    if (needComma_) out_ += ',';
  }
  template <class Whole>
  JsonWriter& whole(Whole value);
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);

  std::string out_;
  bool needComma_ = false;
};

// One value's pieces appended to a string, as the writer above writes them.
void appendJsonString(std::string& to, std::string_view text);
void appendJsonNumber(std::string& to, double value);
// The bytes appendJsonString appends for `text`, counted without writing them.
size_t jsonStringSize(std::string_view text);

}  // namespace vd
