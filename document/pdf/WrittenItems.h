// The arrays and dictionaries written in a file's text, measured before qpdf reads any of them.
//
// qpdf parses some objects while it opens a file, before the object guard exists: the trailers
// and cross-reference stream dictionaries, the encryption dictionary, a stream's indirect /Length
// while it reads the stream. One pass over the text (stream data skipped) finds the largest
// array or dictionary it holds, so that a file whose text holds one past kMaxObjectItems is
// refused before any of it is parsed.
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

}  // namespace vd::files
