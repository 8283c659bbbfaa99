#include "document/pdf/ObjectGuard.h"

#include "document/pdf/PdfObject.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

namespace vd::files {
namespace {

thread_local ObjectGuard* currentGuard = nullptr;

}  // namespace

uint64_t countItems(std::string_view text, uint64_t limit) {
  if (text.empty()) return 0;
  Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
  auto input = std::make_shared<BufferInputSource>("object", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  uint64_t items = 0;
  int64_t depth = 0;
  try {
    while (items <= limit) {
      QPDFTokenizer::Token token = tokenizer.readToken(input, "object", true);
      switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
          return items;
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open:
          ++depth;
          ++items;
          break;
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close:
          if (depth > 0) --depth;
          break;
        case QPDFTokenizer::tt_word:
          if (depth == 0 && (token.getValue() == "endobj" || token.getValue() == "stream")) return items;
          ++items;
          break;
        case QPDFTokenizer::tt_bad:
        case QPDFTokenizer::tt_brace_open:
        case QPDFTokenizer::tt_brace_close:
        case QPDFTokenizer::tt_space:
        case QPDFTokenizer::tt_comment:
          break;
        default:
          ++items;
          break;
      }
    }
  } catch (...) {
    // Text the tokeniser gives up on is text qpdf's parser gives up on too.
  }
  return items;
}

ObjectGuard::ObjectGuard(QPDF& qpdf, std::string_view bytes) : qpdf_(qpdf), bytes_(bytes) {
  try {
    xref_ = qpdf_.getXRefTable();
  } catch (...) {
  }
}

ObjectGuard::~ObjectGuard() = default;

bool ObjectGuard::charge(uint64_t items) {
  bool room = items <= kMaxObjectItems && items <= left_;
  left_ -= std::min(items, left_);
  return room;
}

bool ObjectGuard::admit(QPDFObjGen object) {
  auto known = decided_.find(object);
  if (known != decided_.end()) return known->second;
  bool admitted = true;
  auto entry = xref_.find(object);
  if (entry != xref_.end()) {
    try {
      if (entry->second.getType() == 1) admitted = admitWritten(entry->second.getOffset());
      if (entry->second.getType() == 2) admitted = admitPacked(entry->second.getObjStreamNumber());
    } catch (...) {
      admitted = false;
    }
  }
  decided_.emplace(object, admitted);
  return admitted;
}

bool ObjectGuard::admitWritten(qpdf_offset_t offset) {
  if (offset < 0 || uint64_t(offset) >= bytes_.size()) return true;
  // Up to kMaxObjectItems, and never more than the allowance has left.
  return charge(countItems(bytes_.substr(size_t(offset)), std::min(kMaxObjectItems, left_)));
}

bool ObjectGuard::admitPacked(int objectStream) {
  auto known = streamsDecided_.find(objectStream);
  if (known != streamsDecided_.end()) return known->second;
  // The stream's own dictionary is admitted first, as any object is, when it is read here.
  PdfObject stream(qpdf_.getObjectByObjGen(QPDFObjGen(objectStream, 0)));
  auto data = stream.streamData(kMaxObjectStreamBytes);
  bool admitted = data && charge(countItems(*data, std::min(kMaxObjectItems, left_)));
  streamsDecided_.emplace(objectStream, admitted);
  return admitted;
}

ObjectGuard::Scope::Scope(ObjectGuard& guard) : previous_(currentGuard) { currentGuard = &guard; }

ObjectGuard::Scope::~Scope() { currentGuard = previous_; }

ObjectGuard* ObjectGuard::current() { return currentGuard; }

}  // namespace vd::files
