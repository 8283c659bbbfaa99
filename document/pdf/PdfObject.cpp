#include "document/pdf/PdfObject.h"

#include "document/pdf/BoundedFlate.h"
#include "document/pdf/ObjectGuard.h"
#include "document/pdf/PdfNumber.h"

#include <qpdf/Pipeline.hh>

#include <exception>
#include <limits>

namespace vd::files {
namespace {

// qpdf calls are not const; the handle is a cheap shared pointer, so each accessor works on a copy.
template <typename Result, typename Body>
Result guarded(Result fallback, Body body) {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// An indirect object is parsed when its type is first asked; the document's guard sees it before.
qpdf_object_type_e typeOf(QPDFObjectHandle h) {
  return guarded(ot_null, [&] {
    if (!h.isInitialized()) return ot_null;
    if (ObjectGuard* guard = ObjectGuard::current(); guard && h.isIndirect() && !guard->admit(h.getObjGen())) {
      return ot_null;
    }
    return h.getTypeCode();
  });
}

// A dictionary entry as stored, without parsing what it refers to (qpdf's hasKey would).
QPDFObjectHandle entryOf(QPDFObjectHandle dict, const std::string& key) {
  QPDFObjectHandle value = dict.getKey(key);
  if (!value.isIndirect() && value.isNull()) return QPDFObjectHandle();
  return value;
}

// Collects decoded bytes up to a bound, then stops the decoder.
class BoundedSink final : public Pipeline {
 public:
  explicit BoundedSink(size_t maxBytes) : Pipeline("bounded sink", nullptr), max_(maxBytes) {}

  struct Full : std::exception {};

  void write(unsigned char const* data, size_t len) override {
    size_t room = max_ - bytes.size();
    bytes.append(reinterpret_cast<const char*>(data), std::min(len, room));
    if (len > room) {
      full = true;
      throw Full{};
    }
  }
  void finish() override {}

  std::string bytes;
  bool full = false;

 private:
  size_t max_;
};

}  // namespace

PdfObject::PdfObject(QPDFObjectHandle handle) : handle_(std::move(handle)) {}

PdfObject PdfObject::integer(int64_t value) {
  PdfObject o;
  o.value_ = static_cast<double>(value);
  o.inline_ = Inline::integer;
  return o;
}

PdfObject PdfObject::real(double value) {
  PdfObject o;
  o.value_ = value;
  o.inline_ = Inline::real;
  return o;
}

PdfObject PdfObject::makeName(std::string_view name) {
  return PdfObject(guarded(QPDFObjectHandle::newNull(),
                           [&] { return QPDFObjectHandle::newName("/" + std::string(name)); }));
}

bool PdfObject::isNull() const { return inline_ == Inline::none && typeOf(handle_) == ot_null; }
bool PdfObject::isBool() const { return inline_ == Inline::none && typeOf(handle_) == ot_boolean; }
bool PdfObject::isNumber() const { return isInteger() || inline_ == Inline::real || typeOf(handle_) == ot_real; }
bool PdfObject::isInteger() const {
  return inline_ == Inline::integer || (inline_ == Inline::none && typeOf(handle_) == ot_integer);
}
bool PdfObject::isName() const { return inline_ == Inline::none && typeOf(handle_) == ot_name; }
bool PdfObject::isString() const { return inline_ == Inline::none && typeOf(handle_) == ot_string; }
bool PdfObject::isArray() const { return inline_ == Inline::none && typeOf(handle_) == ot_array; }
bool PdfObject::isDictionary() const { return inline_ == Inline::none && typeOf(handle_) == ot_dictionary; }
bool PdfObject::isStream() const { return inline_ == Inline::none && typeOf(handle_) == ot_stream; }

std::optional<bool> PdfObject::boolean() const {
  if (!isBool()) return std::nullopt;
  QPDFObjectHandle h = handle_;
  return guarded(std::optional<bool>{}, [&] { return std::optional<bool>(h.getBoolValue()); });
}

std::optional<double> PdfObject::number() const {
  if (inline_ != Inline::none) return value_;
  QPDFObjectHandle h = handle_;
  switch (typeOf(h)) {
    case ot_integer:
      return guarded(std::optional<double>{}, [&] { return std::optional<double>(double(h.getIntValue())); });
    case ot_real: {
      // qpdf keeps a real as its text; reading it here keeps the locale out.
      std::string text = guarded(std::string(), [&] { return h.getRealValue(); });
      return parsePdfNumber(text);
    }
    default:
      return std::nullopt;
  }
}

std::optional<int64_t> PdfObject::integer() const {
  if (inline_ == Inline::integer) return static_cast<int64_t>(value_);
  if (inline_ != Inline::none || typeOf(handle_) != ot_integer) return std::nullopt;
  QPDFObjectHandle h = handle_;
  return guarded(std::optional<int64_t>{}, [&] { return std::optional<int64_t>(h.getIntValue()); });
}

std::optional<std::string> PdfObject::name() const {
  if (!isName()) return std::nullopt;
  QPDFObjectHandle h = handle_;
  std::string n = guarded(std::string(), [&] { return h.getName(); });
  if (!n.empty() && n[0] == '/') n.erase(0, 1);
  return n;
}

std::optional<std::string> PdfObject::string() const {
  if (!isString()) return std::nullopt;
  QPDFObjectHandle h = handle_;
  return guarded(std::optional<std::string>{}, [&] { return std::optional<std::string>(h.getStringValue()); });
}

size_t PdfObject::size() const {
  if (!isArray()) return 0;
  QPDFObjectHandle h = handle_;
  return guarded(size_t{0}, [&] { return static_cast<size_t>(std::max(0, h.getArrayNItems())); });
}

PdfObject PdfObject::at(size_t index) const {
  if (!isArray() || index >= static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  QPDFObjectHandle h = handle_;
  return guarded(PdfObject(), [&] { return PdfObject(h.getArrayItem(static_cast<int>(index))); });
}

std::vector<PdfObject> PdfObject::elements() const {
  if (!isArray()) return {};
  QPDFObjectHandle h = handle_;
  return guarded(std::vector<PdfObject>(), [&] {
    std::vector<PdfObject> items;
    for (auto& item : h.getArrayAsVector()) items.emplace_back(item);
    return items;
  });
}

std::vector<double> PdfObject::numbers() const {
  std::vector<double> values;
  for (const PdfObject& item : elements()) values.push_back(item.number().value_or(0));
  return values;
}

PdfObject PdfObject::get(std::string_view key) const {
  PdfObject dict = dictionary();
  if (dict.isNull()) return {};
  QPDFObjectHandle h = dict.handle_;
  return guarded(PdfObject(), [&] {
    std::string slashed = "/";
    slashed += key;
    return PdfObject(entryOf(h, slashed));
  });
}

std::vector<std::string> PdfObject::keys() const {
  PdfObject dict = dictionary();
  if (dict.isNull()) return {};
  QPDFObjectHandle h = dict.handle_;
  return guarded(std::vector<std::string>(), [&] {
    std::vector<std::string> names;
    for (auto [k, value] : h.ditems()) {
      if (value.isIndirect() || !value.isNull()) names.push_back(k.substr(1));
    }
    return names;
  });
}

PdfObject PdfObject::dictionary() const {
  switch (inline_ == Inline::none ? typeOf(handle_) : ot_integer) {
    case ot_dictionary:
      return *this;
    case ot_stream: {
      QPDFObjectHandle h = handle_;
      return guarded(PdfObject(), [&] { return PdfObject(h.getDict()); });
    }
    default:
      return {};
  }
}

std::optional<std::string> PdfObject::streamData(size_t maxBytes) const {
  if (!isStream()) return std::nullopt;
  QPDFObjectHandle h = handle_;
  BoundedSink sink(maxBytes);
  bool attempted = false;
  // The filters' parameters are read first, so that an object stream they live in is decoded with
  // the limit of qpdf's own reading, not with this stream's.
  // Entries the guard refused would be parsed by qpdf all the same: such a stream reads as none.
  PdfObject filter = get("Filter");
  PdfObject parms = get("DecodeParms");
  for (const PdfObject& list : {filter, parms}) {
    if (list.handle_.isInitialized() && list.handle_.isIndirect() && list.isNull()) return std::nullopt;
    for (size_t i = 0, n = std::min<size_t>(list.size(), 8); i < n; ++i) {
      PdfObject item = list.at(i);
      if (item.handle_.isInitialized() && item.handle_.isIndirect() && item.isNull()) return std::nullopt;
    }
  }
  try {
    ConverterDecode ours;
    h.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
  } catch (...) {
    // The bound was reached or the data broke off: keep what came before.
    return std::move(sink.bytes);
  }
  // Filters qpdf cannot undo come through raw: that is no data at all for the caller.
  if (!attempted && !sink.full) {
    bool filtered = filter.isName() || (filter.isArray() && filter.size() > 0);
    if (filtered) return std::nullopt;
  }
  return std::move(sink.bytes);
}

std::optional<int64_t> PdfObject::identity() const {
  if (inline_ != Inline::none) return std::nullopt;
  QPDFObjectHandle h = handle_;
  return guarded(std::optional<int64_t>{}, [&]() -> std::optional<int64_t> {
    if (!h.isInitialized() || !h.isIndirect()) return std::nullopt;
    QPDFObjGen og = h.getObjGen();
    return (static_cast<int64_t>(og.getObj()) << 20) | (og.getGen() & 0xFFFFF);
  });
}

const void* PdfObject::address() const {
  if (inline_ != Inline::none) return nullptr;
  return handle_.getObjectPtr();
}

}  // namespace vd::files
