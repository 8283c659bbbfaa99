#include "document/pdf/ObjectGuard.h"

#include "document/pdf/PdfObject.h"
#include "document/pdf/WrittenItems.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QUtil.hh>

#include <cstdint>

namespace vd::files {
namespace {

thread_local ObjectGuard* currentGuard = nullptr;

}  // namespace

ObjectText readObjectText(std::string_view text, uint64_t limit) {
  ObjectText read;
  if (text.empty()) return read;
  Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
  auto input = std::make_shared<BufferInputSource>("object", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  int64_t depth = 0;
  // The tokens since "/Length" in the outermost dictionary: "N G R" is a reference, kept when the
  // object turns out to be a stream.
  int sinceLength = -1;
  int64_t number = 0, generation = 0;
  try {
    while (read.items <= limit) {
      QPDFTokenizer::Token token = tokenizer.readToken(input, "object", true);
      auto type = token.getType();
      bool ignorable = type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment;
      if (depth == 1 && type == QPDFTokenizer::tt_name && token.getValue() == "/Length") {
        sinceLength = 0;
        read.length.reset();
      } else if (depth == 1 && sinceLength >= 0 && !ignorable) {
        bool integer = type == QPDFTokenizer::tt_integer;
        if (sinceLength == 0 && integer) {
          number = QUtil::string_to_ll(token.getValue().c_str());
        } else if (sinceLength == 1 && integer) {
          generation = QUtil::string_to_ll(token.getValue().c_str());
        } else if (sinceLength == 2 && type == QPDFTokenizer::tt_word && token.getValue() == "R" && number > 0 &&
                   number <= INT32_MAX && generation >= 0 && generation <= INT32_MAX) {
          read.length = QPDFObjGen(int(number), int(generation));
        }
        sinceLength = sinceLength < 2 && integer ? sinceLength + 1 : -1;
      }
      switch (type) {
        case QPDFTokenizer::tt_eof:
          read.length.reset();
          return read;
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open:
          ++depth;
          ++read.items;
          break;
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close:
          if (depth > 0) --depth;
          break;
        case QPDFTokenizer::tt_word:
          if (depth == 0 && (token.getValue() == "endobj" || token.getValue() == "stream")) {
            if (token.getValue() == "endobj") read.length.reset();
            return read;
          }
          ++read.items;
          break;
        case QPDFTokenizer::tt_bad:
        case QPDFTokenizer::tt_brace_open:
        case QPDFTokenizer::tt_brace_close:
        case QPDFTokenizer::tt_space:
        case QPDFTokenizer::tt_comment:
          break;
        default:
          ++read.items;
          break;
      }
    }
  } catch (...) {
    // Text the tokeniser gives up on is text qpdf's parser gives up on too.
  }
  read.length.reset();
  return read;
}

bool packedItemsWithin(std::string_view data, uint64_t limit) {
  if (data.empty()) return true;
  Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), data.size());
  auto input = std::make_shared<BufferInputSource>("object stream", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  try {
    // qpdf reads no object from a stream whose header does not open with a number and an offset.
    for (int i = 0; i < 2; ++i) {
      if (tokenizer.readToken(input, "object stream", true).getType() != QPDFTokenizer::tt_integer) return true;
    }
  } catch (...) {
    return true;
  }
  return writtenItems(data, limit) <= limit;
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
  // Asked again while deciding it: qpdf meets the same loop and reads the object as null there.
  if (deciding_.count(object)) return true;
  bool admitted = deciding_.size() < size_t(kMaxLengthChain);
  if (admitted) {
    deciding_.insert(object);
    admitted = decide(object);
    deciding_.erase(object);
  }
  decided_.emplace(object, admitted);
  return admitted;
}

bool ObjectGuard::decide(QPDFObjGen object) {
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
  return admitted;
}

bool ObjectGuard::admitWritten(qpdf_offset_t offset) {
  if (offset < 0 || uint64_t(offset) >= bytes_.size()) return true;
  // Up to kMaxObjectItems, and never more than the allowance has left.
  ObjectText text = readObjectText(bytes_.substr(size_t(offset)), std::min(kMaxObjectItems, left_));
  return charge(text.items) && (!text.length || admit(*text.length));
}

bool ObjectGuard::admitPacked(int objectStream) {
  auto known = streamsDecided_.find(objectStream);
  if (known != streamsDecided_.end()) return known->second;
  // The stream's own dictionary is admitted first, as any object is, when it is read here.
  PdfObject stream(qpdf_.getObjectByObjGen(QPDFObjGen(objectStream, 0)));
  auto data = stream.streamData(kMaxObjectStreamBytes);
  bool admitted = data && charge(writtenItems(*data, std::min(kMaxObjectItems, left_)));
  streamsDecided_.emplace(objectStream, admitted);
  return admitted;
}

ObjectGuard::Scope::Scope(ObjectGuard& guard) : previous_(currentGuard) { currentGuard = &guard; }

ObjectGuard::Scope::~Scope() { currentGuard = previous_; }

ObjectGuard* ObjectGuard::current() { return currentGuard; }

}  // namespace vd::files
