#include "document/pdf/PdfDocument.h"

#include "document/pdf/PageTree.h"
#include "document/pdf/PdfLimits.h"
#include "document/pdf/WrittenItems.h"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>

#include <algorithm>
#include <cmath>

namespace vd::files {
namespace {

// US Letter, the media box of a page that has none.
const Rect kLetter{0, 0, 612, 792, false};

std::optional<Rect> boxOf(const PdfObject& array) {
  if (!array.isArray() || array.size() != 4) return std::nullopt;
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    auto n = array.at(i).number();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  return Rect::spanning({v[0], v[1]}, {v[2], v[3]});
}

}  // namespace

PdfObject PdfPage::inherited(std::string_view key) const {
  PdfObject node = page_;
  for (int level = 0; level < kMaxPageTreeDepth && node.isDictionary(); ++level) {
    PdfObject value = node.get(key);
    if (!value.isNull()) return value;
    node = node.get("Parent");
  }
  return {};
}

Rect PdfPage::cropBox() const {
  Rect media = boxOf(inherited("MediaBox")).value_or(kLetter);
  auto crop = boxOf(inherited("CropBox"));
  if (!crop) return media;
  Rect cut = crop->intersection(media);
  return cut.null ? media : cut;
}

int PdfPage::rotation() const {
  auto value = inherited("Rotate").number();
  if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e9) return 0;
  auto degrees = static_cast<int64_t>(*value);
  int64_t turned = ((degrees % 360) + 360) % 360;
  return turned % 90 == 0 ? static_cast<int>(turned) : 0;
}

PdfObject PdfPage::resources() const {
  PdfObject res = inherited("Resources");
  return res.isDictionary() ? res : PdfObject();
}

std::vector<PdfObject> PdfPage::contents() const {
  PdfObject contents = page_.get("Contents");
  if (contents.isStream()) return {contents};
  std::vector<PdfObject> streams;
  for (auto& item : contents.elements()) {
    if (item.isStream()) streams.push_back(item);
  }
  return streams;
}

std::unique_ptr<PdfDocument> PdfDocument::open(std::string_view bytes, size_t maxPages) {
  installBoundedDecoders();
  // qpdf parses the trailers, the encryption dictionary and streams' lengths before the guard can.
  if (!writtenItemsWithin(bytes, kMaxObjectItems)) return nullptr;
  std::unique_ptr<PdfDocument> doc(new PdfDocument());
  DecodeAllowance decoding(doc->decodeLeft_);
  try {
    doc->qpdf_ = std::make_unique<QPDF>();
    auto logger = QPDFLogger::create();
    auto discard = std::make_shared<Pl_Discard>();
    logger->setInfo(discard);
    logger->setWarn(discard);
    logger->setError(discard);
    doc->qpdf_->setLogger(logger);
    doc->qpdf_->setSuppressWarnings(true);
    // A cross-reference rebuilt from the text lists every object found there; past the limit the
    // file opens only through a cross-reference of its own.
    doc->qpdf_->setAttemptRecovery(writtenObjects(bytes) <= kMaxRebuiltObjects);
    {
      OpeningDecode opening;
      doc->qpdf_->processMemoryFile("document", bytes.data(), bytes.size(), "");
    }
    doc->guard_ = std::make_unique<ObjectGuard>(*doc->qpdf_, bytes);
    ObjectGuard::Scope objects(*doc->guard_);
    // qpdf's own page list recurses on the tree's depth and copies a page named twice.
    auto pages = listPages(doc->catalog().get("Pages"), maxPages);
    if (!pages) return nullptr;
    doc->pages_ = std::move(*pages);
    doc->dropWarnings();
  } catch (...) {
    return nullptr;
  }
  return doc;
}

PdfDocument::~PdfDocument() = default;

std::optional<PdfPage> PdfDocument::page(int number) const {
  if (number < 1 || number > pageCount()) return std::nullopt;
  const PdfObject& object = pages_[static_cast<size_t>(number - 1)];
  if (!object.isDictionary()) return std::nullopt;
  return PdfPage(object);
}

PdfDocument::Located PdfDocument::locate(int number, size_t maxPages) const {
  Located located;
  try {
    PdfObject root = catalog().get("Pages");
    PdfObject page;
    if (auto counted = countedPage(root, size_t(std::max(number, 0)), maxPages)) {
      located.pages = int(counted->pages);
      page = counted->page;
    } else if (auto pages = listPages(root, maxPages)) {
      located.pages = int(pages->size());
      if (number >= 1 && number <= located.pages) page = (*pages)[size_t(number - 1)];
    }
    if (page.isDictionary()) located.page = PdfPage(page);
  } catch (...) {
  }
  return located;
}

PdfObject PdfDocument::catalog() const {
  try {
    // Through the trailer, so that the guard sees the catalog before qpdf parses it.
    return PdfObject(qpdf_->getTrailer()).get("Root");
  } catch (...) {
    return {};
  }
}

void PdfDocument::dropWarnings() {
  try {
    qpdf_->getWarnings();
  } catch (...) {
  }
}

}  // namespace vd::files
