// The arrays and dictionaries written in a file's text, and its objects, measured before qpdf reads
// any of them.
//
// qpdf parses some objects while it opens a file, before the object guard exists: the trailers
// and cross-reference stream dictionaries, the encryption dictionary, a stream's indirect /Length
// while it reads the stream. One pass over the text (stream data skipped) finds the largest
// array or dictionary it holds, so that a file whose text holds one past kMaxObjectItems is
// refused before any of it is parsed. A file whose cross-reference cannot be used is read again from
// its object headers, each of which qpdf keeps: they are counted first as well.
//
// The text is split as qpdf's tokeniser splits it, and nested as its parser nests it, so that
// what is counted is what qpdf will hold: a hex string ends at its first character that is not a
// hex digit or space, and a stray ")", ">", "{" or "}", or a closing bracket that does not match
// the innermost open array or dictionary, is one more (null) item inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vd::files {

// Whether every outermost array or dictionary written in `file` holds at most `limit` items
// (elements, keys and values, nested ones counted too). One left open runs to the end of the
// file, as qpdf's parser reads on past "endobj"; the data between "stream" and "endstream" of
// an outermost object is not text and is skipped, and so is what comes before a "%PDF-" header
// in the first kilobyte.
bool writtenItemsWithin(std::string_view file, uint64_t limit);

// What a token is to qpdf's parser: "R" makes a reference of the two integers before it.
enum class Token { space, name, integer, r, value, arrayOpen, arrayClose, dictOpen, dictClose };

// The arrays and dictionaries open around the tokens read so far, and the items the tokens make.
class ItemNesting {
 public:
  // The items the token makes (fewer when it makes a reference of the tokens before it), opening or
  // closing what it does. A closer that does not match the innermost open array or dictionary is
  // read as a null inside it. In a dictionary, a value where a key belongs is filed under a key of
  // qpdf's own making: two items.
  int64_t read(Token token);
  bool outside() const { return levels_.empty(); }
  // Whether a count of items is surely past `limit` once `last` is read: after an integer, an "R"
  // may yet make a reference of it and the one before, which takes back up to three items.
  static bool past(uint64_t items, uint64_t limit, Token last) {
    return items > limit + (last == Token::integer ? 3 : 0);
  }
  // Whether the tokens are read in an outermost dictionary, at its top level.
  bool inOutermostDictionary() const { return levels_.size() == 1 && levels_[0].dictionary; }

 private:
  int64_t element(bool name, bool integer);
  struct Level {
    bool dictionary;
    bool value = false;  // the next element of a dictionary is a value
    // The integers last read here, up to two: whether a value was due before each, and the items
    // each made, so that a reference can take their place.
    int integers = 0;
    bool valueBefore[2] = {false, false};
    int64_t made[2] = {0, 0};
  };
  std::vector<Level> levels_;
};

// One object as qpdf's parser reads it from `at` in `text`: its items (every value and every
// opening of an array or a dictionary, words such as "endobj" among them), counted until they are
// past the limit, and where its text ends. One left open runs to the end of the text.
struct WrittenObject {
  uint64_t items = 0;
  size_t end = 0;
};
WrittenObject writtenObject(std::string_view text, size_t at, uint64_t limit);

// The most items one object read from any place in `text` can hold, counted until they are past
// the limit: two for every run of characters that could be a token, as an object that starts inside
// a string or a comment reads what they hide.
uint64_t itemsFromAnywhere(std::string_view text, uint64_t limit);

// The header of an object stream: `count` pairs of an object number and an offset, as qpdf reads
// them before it parses any object. Nothing when qpdf would refuse it: a token that is not an
// integer, a number out of range or too few pairs.
struct PackedEntry {
  int number;
  int64_t offset;
};
std::optional<std::vector<PackedEntry>> packedEntries(std::string_view data, int64_t count);

// The pairs of integers an object stream's data opens with: the most objects its header can list,
// whatever the stream's dictionary says.
uint64_t leadingPairs(std::string_view data);

// How many objects a cross-reference rebuilt from `file` could find, at most: the words "obj"
// after white space, stream data included, as qpdf looks for object headers in every line.
uint64_t writtenObjects(std::string_view file);

}  // namespace vd::files
