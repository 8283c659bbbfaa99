#include "document/pdf/ObjectGuard.h"

#include "document/pdf/PdfObject.h"
#include "document/pdf/WrittenItems.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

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
  ItemNesting nesting;
  // The tokens since "/Length" in the outermost dictionary: "N G R" is a reference, kept when the
  // object turns out to be a stream.
  int sinceLength = -1;
  int64_t number = 0, generation = 0;
  try {
    for (;;) {
      QPDFTokenizer::Token token = tokenizer.readToken(input, "object", true);
      auto type = token.getType();
      bool ignorable = type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment;
      bool outermost = nesting.inOutermostDictionary();
      if (outermost && type == QPDFTokenizer::tt_name && token.getValue() == "/Length") {
        sinceLength = 0;
        read.length.reset();
      } else if (outermost && sinceLength >= 0 && !ignorable) {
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
      Token kind = Token::value;
      switch (type) {
        case QPDFTokenizer::tt_eof:
          read.length.reset();
          return read;
        case QPDFTokenizer::tt_space:
        case QPDFTokenizer::tt_comment:
          kind = Token::space;
          break;
        case QPDFTokenizer::tt_array_open:
          kind = Token::arrayOpen;
          break;
        case QPDFTokenizer::tt_array_close:
          kind = Token::arrayClose;
          break;
        case QPDFTokenizer::tt_dict_open:
          kind = Token::dictOpen;
          break;
        case QPDFTokenizer::tt_dict_close:
          kind = Token::dictClose;
          break;
        case QPDFTokenizer::tt_name:
          kind = Token::name;
          break;
        case QPDFTokenizer::tt_integer:
          kind = Token::integer;
          break;
        case QPDFTokenizer::tt_word:
          if (nesting.outside() && (token.getValue() == "endobj" || token.getValue() == "stream")) {
            if (token.getValue() == "endobj") read.length.reset();
            return read;
          }
          if (token.getValue() == "R") kind = Token::r;
          break;
        default:
          break;
      }
      read.items += uint64_t(nesting.read(kind));
      if (kind != Token::space && ItemNesting::past(read.items, limit, kind)) break;
    }
  } catch (...) {
    // Text the tokeniser gives up on is text qpdf's parser gives up on too.
  }
  read.length.reset();
  return read;
}

bool packedItemsWithin(std::string_view data, uint64_t limit) {
  uint64_t listed = leadingPairs(data);
  if (listed == 0) return true;
  uint64_t each = itemsFromAnywhere(data, limit);
  return each == 0 || listed <= limit / each;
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
  auto count = stream.get("N").integer();
  auto first = stream.get("First").integer();
  // Without both numbers qpdf reads none of the stream's objects.
  bool admitted = data && (!count || !first || admitListed(objectStream, *data, *count, *first));
  streamsDecided_.emplace(objectStream, admitted);
  return admitted;
}

bool ObjectGuard::admitListed(int objectStream, std::string_view data, int64_t count, int64_t first) {
  // qpdf reads the numbers as ints, clamped, and refuses the whole stream when an object's
  // position is past them.
  count = std::clamp<int64_t>(count, INT_MIN, INT_MAX);
  first = std::clamp<int64_t>(first, INT_MIN, INT_MAX);
  auto entries = packedEntries(data, count);
  if (!entries) return true;
  // The objects qpdf takes from this stream (the cross-reference may place a listed one elsewhere),
  // each read from where it was listed last.
  std::map<int, int64_t> positions;
  for (const PackedEntry& entry : *entries) {
    int64_t at = entry.offset + first;
    if (at < INT_MIN || at > INT_MAX) return true;
    auto placed = xref_.find(QPDFObjGen(entry.number, 0));
    if (placed != xref_.end() && placed->second.getType() == 2 && placed->second.getObjStreamNumber() == objectStream) {
      positions[entry.number] = at;
    }
  }
  // qpdf parses each object from its own position, however the objects overlap: each is counted as
  // it will be parsed, all of them within one object's limits as the stream is admitted as one, and
  // together they may read no more text than the stream holds, as objects side by side do.
  const uint64_t limit = std::min(kMaxObjectItems, left_);
  uint64_t items = 0, spanned = 0;
  for (const auto& [number, at] : positions) {
    // Nothing is read from outside the data.
    if (at < 0 || uint64_t(at) >= data.size()) continue;
    WrittenObject object = writtenObject(data, size_t(at), limit - items);
    items += object.items;
    spanned += object.end - size_t(at);
    if (items > limit || spanned > data.size()) break;
  }
  return charge(items) && spanned <= data.size();
}

ObjectGuard::Scope::Scope(ObjectGuard& guard) : previous_(currentGuard) { currentGuard = &guard; }

ObjectGuard::Scope::~Scope() { currentGuard = previous_; }

ObjectGuard* ObjectGuard::current() { return currentGuard; }

}  // namespace vd::files
