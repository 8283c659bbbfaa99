// The arrays and dictionaries written in a file's text, and its objects, measured before qpdf reads
// any of them.
//
// qpdf parses some objects while it opens a file, before the object guard exists: the trailers
// and cross-reference stream dictionaries, the encryption dictionary, a stream's indirect /Length
// while it reads the stream. One pass over the text (stream data skipped) finds the largest
// array or dictionary it holds, so that a file whose text holds one past kMaxObjectItems is
// refused before any of it is parsed. A file whose cross-reference cannot be used is read again from
// its object headers, each of which qpdf keeps: they are counted first as well.
#pragma once

#include <cstdint>
#include <string_view>

namespace vd::files {

// Whether every outermost array or dictionary written in `file` holds at most `limit` items
// (elements, keys and values, nested ones counted too). One left open runs to the end of the
// file, as qpdf's parser reads on past "endobj"; the data between "stream" and "endstream" of
// an outermost object is not text and is skipped, and so is what comes before a "%PDF-" header
// in the first kilobyte.
bool writtenItemsWithin(std::string_view file, uint64_t limit);

// The items of all the objects written in `text` (the objects of an object stream, with the
// numbers of its header), counted up to limit + 1: every value and every opening of an array or a
// dictionary. Words count too, "endobj" and "stream" among them, as qpdf's parser reads on
// through them.
uint64_t writtenItems(std::string_view text, uint64_t limit);

// How many objects a cross-reference rebuilt from `file` could find, at most: the words "obj"
// after white space, stream data included, as qpdf looks for object headers in every line.
uint64_t writtenObjects(std::string_view file);

}  // namespace vd::files
