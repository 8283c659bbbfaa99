// Every limit the PDF converter puts on what one file may make it spend, in one place.
//
// A file is outside input: its depth, its counts and what its streams inflate to are checked as
// they are read, before the memory is taken. Past a document-level limit the file reads as damaged
// (the callers' own "could not be read" message); past a page-level limit the rest of that page is
// skipped and the page still converts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vd::files {

// --- The document ---

// Decoded bytes of one stream. qpdf has no limit of its own on inflation, so every Flate stream,
// the ones qpdf decodes for itself included, stops here.
inline constexpr size_t kMaxStreamBytes = size_t{64} << 20;
// Decoded bytes of one cross-reference or object stream, which qpdf reads whole: room for the
// cross-reference of a million objects. What an object stream holds is counted as items below.
inline constexpr size_t kMaxObjectStreamBytes = size_t{8} << 20;
// Decoded bytes of all streams of one document, over all its pages.
inline constexpr uint64_t kMaxDocumentDecodedBytes = uint64_t{1} << 30;
// Items (array elements, dictionary keys and values) of the objects the converter reads from one
// document: qpdf holds each in about 270 bytes, so this bounds the parsed objects to about 160 MB.
inline constexpr uint64_t kMaxDocumentItems = 600'000;
// Objects of a cross-reference rebuilt from a file's text, which qpdf and the guard each keep
// about 80 bytes for: a file whose text may hold more is not repaired.
inline constexpr uint64_t kMaxRebuiltObjects = 1'000'000;
// Items of one array or dictionary of the file; a larger one makes the file damaged.
inline constexpr uint64_t kMaxObjectItems = 250'000;
// Nesting of arrays and dictionaries in one object, as qpdf's parser bounds it.
inline constexpr int kMaxObjectNesting = 500;
// Objects qpdf reads one inside another: a stream, the indirect /Length it reads with it, the
// object stream holding that, its own /Length... A longer chain makes the first of them null.
inline constexpr int kMaxLengthChain = 16;

// Page-tree levels between the root and a page, and the /Parent links followed for an inherited
// entry; a deeper tree is damaged.
inline constexpr int kMaxPageTreeDepth = 64;
// Page-tree nodes visited while listing the pages, and pages listed. A tree that names the same
// node twice, or a node inside itself, is read as if the second naming were absent.
inline constexpr size_t kMaxPageTreeNodes = 100'000;
inline constexpr size_t kMaxListedPages = 10'000;

// PDF conversions running at once in the document program; further opens wait their turn.
inline constexpr int kMaxConcurrentConversions = 2;

// --- One page ---

// Work of a page: tokens of nested forms and of streams scanned again, colours and functions.
inline constexpr int64_t kPageOperations = 4'000'000;
// Bytes a page holds: the data it decodes, the SVG it writes (and the SVG earlier pages of the
// document kept), its state (operands, saved graphics states, the path being built, clip paths).
// A document's SVG is held once more as the JSON text of the answer that carries it to its page,
// and both stay well within the 400 MB the program may use.
inline constexpr uint64_t kPageBytes = uint64_t{128} << 20;
// Form XObjects drawn inside one another; a Do met this deep is dropped.
inline constexpr int kMaxFormDepth = 12;
// Forms whose content a page scans. A form drawn again in the state of an earlier drawing refers to
// that drawing and costs no scan; past this, further forms are left out and the log says so.
inline constexpr int64_t kMaxFormScans = 4096;

// --- Content streams ---

// Operands waiting for their operator; a stream of numbers without operators keeps the newest.
inline constexpr size_t kMaxOperands = 4096;
// Arrays and dictionaries nested in one operand; deeper ones are flattened away.
inline constexpr size_t kMaxOperandNesting = 32;
// Items of one operand array or dictionary; the longest real ones (TJ arrays) hold a few thousand.
inline constexpr size_t kMaxOperandItems = 65536;

}  // namespace vd::files
