// A PDF object read from a document or from a content stream, with typed access.
//
// Wraps qpdf's QPDFObjectHandle. Indirect references are resolved on access, and no accessor
// throws: a damaged object reads as absent (null, nothing, 0 elements). Numbers parsed from content
// streams are held inline, so the operands of path operators cost no allocation. Reals are read
// without the locale. An object is valid while the document it came from is open.
#pragma once

#include "document/pdf/PdfLimits.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class PdfObject {
 public:
  PdfObject() = default;  // the null object
  explicit PdfObject(QPDFObjectHandle handle);
  static PdfObject integer(int64_t value);
  static PdfObject real(double value);
  static PdfObject makeName(std::string_view name);  // without the slash

  bool isNull() const;
  bool isBool() const;
  bool isNumber() const;  // integer or real
  bool isInteger() const;
  bool isName() const;
  bool isString() const;
  bool isArray() const;
  bool isDictionary() const;
  bool isStream() const;

  std::optional<bool> boolean() const;
  // The value of an integer or a real.
  std::optional<double> number() const;
  // The value of an integer only; a real counts as absent.
  std::optional<int64_t> integer() const;
  // A name's text without its slash.
  std::optional<std::string> name() const;
  // A string's bytes.
  std::optional<std::string> string() const;

  // Array elements; an element out of range, or any element of a non-array, is null.
  size_t size() const;
  PdfObject at(size_t index) const;
  std::vector<PdfObject> elements() const;
  // Array elements as numbers, an element that is no number reading 0; empty for a non-array.
  std::vector<double> numbers() const;

  // A dictionary entry, or an entry of a stream's dictionary; null when absent.
  PdfObject get(std::string_view key) const;
  std::vector<std::string> keys() const;
  // The object itself when it is a dictionary, a stream's dictionary, else null.
  PdfObject dictionary() const;

  // A stream's data with its general-purpose and lossless filters undone, cut at `maxBytes`.
  // Nothing for a non-stream or a stream whose filters cannot be undone; data that breaks off
  // partway (a damaged deflate stream) gives what was decoded before the break.
  std::optional<std::string> streamData(size_t maxBytes = kMaxStreamBytes) const;

  // A stable identity of an indirect object within its document; nothing for direct objects.
  std::optional<int64_t> identity() const;
  // Where the object's value is held: the same for every handle to one object, direct objects
  // included, while the document is open; null for numbers held inline and the null handle.
  const void* address() const;

 private:
  enum class Inline : uint8_t { none, integer, real };
  QPDFObjectHandle handle_;
  double value_ = 0;
  Inline inline_ = Inline::none;
};

}  // namespace vd::files
