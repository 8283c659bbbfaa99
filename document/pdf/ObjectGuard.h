// Checks each object of a document before qpdf parses it.
//
// qpdf parses an object whole the first time it is used and holds about 270 bytes for every
// array element or dictionary entry, so a few megabytes of "0 0 0 ..." (or a deflated object stream
// of them) become gigabytes. The guard counts an object's items in its text first, cheaply, and
// admits it only while it is within kMaxObjectItems and the document's allowance of
// kMaxDocumentItems lasts. An object that is not admitted reads as null. qpdf parses all the
// objects an object stream lists at once, each from the position its header gives, so the stream is
// admitted as one, each listed object counted from its own position. qpdf reads a stream's indirect
// /Length inside the stream, and that object's /Length inside it when it is a stream too: the
// stream is admitted only with its length, and a chain deeper than kMaxLengthChain not at all.
//
// PdfObject asks the guard that is current on its thread (see Scope) before it touches an indirect
// object; without one, objects are not checked.
#pragma once

#include "document/pdf/PdfLimits.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

class Buffer;
class BufferInputSource;
class QPDF;

namespace vd::files {

// What the guard reads of an object's text before qpdf parses it.
struct ObjectText {
  // Array elements and dictionary keys and values, counted until they are past the limit.
  uint64_t items = 0;
  // The /Length of a stream when it is an indirect object, which qpdf reads as it reads the stream.
  std::optional<QPDFObjGen> length;
};

// An object written in a file, which ends at its "endobj" or "stream".
ObjectText readObjectText(std::string_view text, uint64_t limit);

// Whether `data`, a stream qpdf decoded for itself while it opened a file, is within `limit` items as
// qpdf may parse it. Where its objects start is not known here (the stream's dictionary is not), so
// an object stream (its header opens with two integers) is charged, for each object its header can
// list, the most one object read from anywhere in it can hold; anything else (a cross-reference
// stream) holds no objects.
bool packedItemsWithin(std::string_view data, uint64_t limit);

class ObjectGuard {
 public:
  // The guard of the document qpdf opened from `bytes`, which must outlive it.
  ObjectGuard(QPDF& qpdf, std::string_view bytes);
  ~ObjectGuard();
  ObjectGuard(const ObjectGuard&) = delete;
  ObjectGuard& operator=(const ObjectGuard&) = delete;

  // Whether the object may be parsed; the first answer for an object stands.
  bool admit(QPDFObjGen object);

  // While alive, `guard` is the one PdfObject asks on this thread. Scopes nest.
  class Scope {
   public:
    explicit Scope(ObjectGuard& guard);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ObjectGuard* previous_;
  };
  static ObjectGuard* current();

 private:
  bool decide(QPDFObjGen object);
  bool admitWritten(qpdf_offset_t offset);
  bool admitPacked(int objectStream);
  bool admitListed(int objectStream, std::string_view data, int64_t count, int64_t first);
  bool charge(uint64_t items);

  QPDF& qpdf_;
  std::string_view bytes_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  std::map<QPDFObjGen, bool> decided_;
  std::unordered_map<int, bool> streamsDecided_;
  uint64_t left_ = kMaxDocumentItems;
  // Objects being decided, the outer ones waiting on the inner ones that qpdf reads inside them.
  std::set<QPDFObjGen> deciding_;
};

}  // namespace vd::files
