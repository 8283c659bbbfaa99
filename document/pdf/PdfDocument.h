// A PDF document opened from memory, and its pages.
//
// One PdfDocument owns one QPDF; objects and pages taken from it stay valid while it lives. qpdf's
// warnings are silenced (standard error belongs to the convert mode) and nothing throws out of here.
#pragma once

#include "document/pdf/BoundedFlate.h"
#include "document/pdf/Geometry.h"
#include "document/pdf/ObjectGuard.h"
#include "document/pdf/PdfLimits.h"
#include "document/pdf/PdfObject.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QPDF;

namespace vd::files {

class PdfPage {
 public:
  explicit PdfPage(PdfObject page) : page_(std::move(page)) {}

  // The crop box (inherited from the page tree, else the media box) cut to the media box.
  Rect cropBox() const;
  // /Rotate, inherited, as 0, 90, 180 or 270.
  int rotation() const;
  // The resource dictionary, inherited; null when there is none.
  PdfObject resources() const;
  // The content streams in order (one stream, or the streams of an array).
  std::vector<PdfObject> contents() const;
  const PdfObject& object() const { return page_; }

 private:
  // An entry of the page or of the nearest page-tree node above it that has it.
  PdfObject inherited(std::string_view key) const;

  PdfObject page_;
};

class PdfDocument {
 public:
  // The document in `bytes`, which must outlive it, with its first `maxPages` pages listed (none
  // for a document that `locate` is asked about). Encrypted documents are opened with the empty
  // password. Nothing when the bytes are no readable PDF, need another password or hold a page
  // tree deeper than the limit.
  static std::unique_ptr<PdfDocument> open(std::string_view bytes, size_t maxPages = kMaxListedPages);
  ~PdfDocument();

  int pageCount() const { return static_cast<int>(pages_.size()); }
  // Page `number` of the list, counted from 1; nothing when it is out of range or not a page
  // dictionary.
  std::optional<PdfPage> page(int number) const;
  // Page `number` alone, and the document's pages up to `maxPages`, read from the page tree
  // without listing it where its counts allow (see PageTree.h). Call within `reading`.
  struct Located {
    int pages = 0;
    std::optional<PdfPage> page;
  };
  Located locate(int number, size_t maxPages) const;
  PdfObject catalog() const;
  // qpdf keeps every warning it met; hostile files make many, so they are dropped between pages.
  void dropWarnings();
  // While the result lives, streams decoded on this thread count against this document's allowance
  // of decoded bytes, and the objects read on it against its allowance of items. A conversion holds
  // one for its whole run.
  struct Reading {
    DecodeAllowance decoding;
    ObjectGuard::Scope objects;
  };
  Reading reading() { return Reading{DecodeAllowance(decodeLeft_), ObjectGuard::Scope(*guard_)}; }

 private:
  PdfDocument() = default;

  std::unique_ptr<QPDF> qpdf_;
  std::unique_ptr<ObjectGuard> guard_;
  uint64_t decodeLeft_ = kMaxDocumentDecodedBytes;
  std::vector<PdfObject> pages_;
};

}  // namespace vd::files
