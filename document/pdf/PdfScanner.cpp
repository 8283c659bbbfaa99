#include "document/pdf/PdfScanner.h"

#include "document/pdf/BudgetedData.h"
#include "document/pdf/PdfNumber.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace vd::files {
namespace {

// Operators are one to three characters long; longer words have no callback.
std::optional<uint32_t> keyOf(std::string_view op) {
  if (op.empty() || op.size() > 3) return std::nullopt;
  uint32_t key = 0;
  for (char c : op) key = (key << 8) | static_cast<unsigned char>(c);
  return key;
}

// What an item of an array or dictionary costs while it waits for its operator, as measured: the
// handle, the object behind it and its place in the closed container.
constexpr uint64_t kItemBytes = 384;

// Integers beyond 2^53 lose precision as doubles; they are kept as reals.
constexpr double kExactIntegers = 9007199254740992.0;

bool isValue(QPDFTokenizer::token_type_e type) {
  switch (type) {
    case QPDFTokenizer::tt_integer:
    case QPDFTokenizer::tt_real:
    case QPDFTokenizer::tt_name:
    case QPDFTokenizer::tt_string:
    case QPDFTokenizer::tt_bool:
    case QPDFTokenizer::tt_null:
      return true;
    default:
      return false;
  }
}

QPDFObjectHandle numberHandle(QPDFTokenizer::token_type_e type, std::string_view text) {
  double value = parsePdfNumber(text);
  if (type == QPDFTokenizer::tt_integer && std::fabs(value) < kExactIntegers) {
    return QPDFObjectHandle::newInteger(static_cast<long long>(value));
  }
  return QPDFObjectHandle::newReal(std::string(text));
}

bool isPlainSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where a token may end: white space, a delimiter or the end of the data.
bool endsToken(std::string_view data, size_t at) {
  if (at == data.size()) return true;
  char c = data[at];
  return isPlainSpace(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A plain number ("12", "-0.5", ".25") or operator word ("re", "T*", "'") at `at`, read as the
// tokeniser reads it; tt_bad with length 0 for anything else, which the tokeniser then reads.
struct QuickToken {
  QPDFTokenizer::token_type_e type = QPDFTokenizer::tt_bad;
  size_t length = 0;
};

QuickToken quickToken(std::string_view data, size_t at) {
  size_t i = at;
  char first = data[i];
  if (isDigit(first) || first == '-' || first == '+' || first == '.') {
    if (first == '-' || first == '+') ++i;
    size_t digits = 0;
    while (i < data.size() && isDigit(data[i])) ++i, ++digits;
    bool point = i < data.size() && data[i] == '.';
    if (point) {
      ++i;
      while (i < data.size() && isDigit(data[i])) ++i, ++digits;
    }
    if (digits == 0 || !endsToken(data, i)) return {};
    return {point ? QPDFTokenizer::tt_real : QPDFTokenizer::tt_integer, i - at};
  }
  if (isLetter(first) || first == '\'' || first == '"') {
    ++i;
    while (i < data.size() && (isLetter(data[i]) || isDigit(data[i]) || data[i] == '*')) ++i;
    std::string_view word = data.substr(at, i - at);
    if (!endsToken(data, i) || word == "true" || word == "false" || word == "null") return {};
    return {QPDFTokenizer::tt_word, i - at};
  }
  return {};
}

}  // namespace

void OperatorTable::set(std::string_view op, OperatorCallback callback) {
  auto key = keyOf(op);
  if (!key) return;
  auto at = std::lower_bound(entries_.begin(), entries_.end(), *key,
                             [](const Entry& e, uint32_t k) { return e.key < k; });
  if (at != entries_.end() && at->key == *key) {
    at->callback = callback;
  } else {
    entries_.insert(at, Entry{*key, callback});
  }
}

OperatorCallback OperatorTable::find(std::string_view op) const {
  auto key = keyOf(op);
  if (!key) return nullptr;
  auto at = std::lower_bound(entries_.begin(), entries_.end(), *key,
                             [](const Entry& e, uint32_t k) { return e.key < k; });
  return at != entries_.end() && at->key == *key ? at->callback : nullptr;
}

PdfScanner::PdfScanner(const OperatorTable& table, const ContentStream& content, void* info, ScanBudget& budget,
                       bool nested)
    : table_(table), content_(content), info_(info), budget_(budget), nested_(nested) {}

PdfScanner::~PdfScanner() { dropOperands(); }

std::shared_ptr<const std::string> PdfScanner::decode(const PdfObject& stream) {
  auto id = stream.identity();
  if (id) {
    auto known = budget_.decoded.find(*id);
    if (known != budget_.decoded.end()) {
      // Scanning the data again costs as much as decoding it did.
      if (known->second->size() > budget_.bytes) return std::make_shared<const std::string>();
      budget_.bytes -= known->second->size();
      return known->second;
    }
  }
  auto data = std::make_shared<const std::string>(budgetedData(stream, budget_).value_or(std::string()));
  if (id) budget_.decoded.emplace(*id, data);
  return data;
}

void PdfScanner::scan() {
  // The streams are scanned one after another as one content, without joining them into a copy.
  // A stream listed again is scanned strictly, like a form.
  std::set<int64_t> seen;
  for (const auto& stream : content_.streams()) {
    if (budget_.exhausted()) break;
    auto id = stream.identity();
    bool again = id && !seen.insert(*id).second;
    scanData(*decode(stream), nested_ || again);
  }
}

QPDFObjectHandle PdfScanner::Open::close() {
  if (!dictionary) return QPDFObjectHandle::newArray(items);
  std::map<std::string, QPDFObjectHandle> entries;
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].isName()) entries[items[i].getName()] = items[i + 1];
  }
  return QPDFObjectHandle::newDictionary(entries);
}

bool PdfScanner::room() const {
  return open_.empty() || (open_.back().items.size() < kMaxOperandItems && budget_.bytes >= kItemBytes);
}

void PdfScanner::push(QPDFObjectHandle value, PdfObject operand) {
  if (!open_.empty()) {
    auto& items = open_.back().items;
    if (!room() || !budget_.hold(kItemBytes)) return;
    ++heldItems_;
    items.push_back(std::move(value));
    return;
  }
  if (operands_.size() >= kMaxOperands) operands_.erase(operands_.begin(), operands_.begin() + kMaxOperands / 2);
  operands_.push_back(std::move(operand));
}

void PdfScanner::dropOperands() {
  operands_.clear();
  open_.clear();
  budget_.release(heldItems_ * kItemBytes);
  heldItems_ = 0;
}

void PdfScanner::scanData(const std::string& data, bool strict) {
  if (data.empty()) return;
  Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), data.size());
  auto input = std::make_shared<BufferInputSource>("content", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  const std::string context = "content";
  const int64_t tokenCost = strict ? 1 : 0;

  const std::string_view text(data);
  size_t at = 0;

  try {
    while (!budget_.exhausted()) {
      // Plain numbers and operators, nearly every token of a page, are read here without the
      // tokeniser's objects for each token; the tokeniser reads everything else.
      while (at < text.size() && isPlainSpace(text[at])) ++at;
      if (at == text.size()) {
        budget_.operations -= tokenCost;  // the end, as the tokeniser counts it
        return;
      }
      QuickToken quick = quickToken(text, at);
      QPDFTokenizer::Token token;
      QPDFTokenizer::token_type_e type = quick.type;
      std::string_view value = text.substr(at, quick.length);
      if (quick.length > 0) {
        at += quick.length;
      } else {
        input->seek(qpdf_offset_t(at), SEEK_SET);
        token = tokenizer.readToken(input, context, true);
        at = size_t(input->tell());
        type = token.getType();
        value = token.getValue();
      }
      budget_.operations -= tokenCost;
      // An item that a full container would drop is not even made.
      if (isValue(type) && !room()) continue;
      switch (type) {
        case QPDFTokenizer::tt_eof:
          return;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
          if (open_.empty()) {
            double number = parsePdfNumber(value);
            bool whole = type == QPDFTokenizer::tt_integer && std::fabs(number) < kExactIntegers;
            push({}, whole ? PdfObject::integer(static_cast<int64_t>(number)) : PdfObject::real(number));
          } else {
            push(numberHandle(type, value), {});
          }
          break;
        case QPDFTokenizer::tt_name: {
          auto handle = QPDFObjectHandle::newName(std::string(value));
          push(handle, PdfObject(handle));
          break;
        }
        case QPDFTokenizer::tt_string: {
          auto handle = QPDFObjectHandle::newString(std::string(value));
          push(handle, PdfObject(handle));
          break;
        }
        case QPDFTokenizer::tt_bool: {
          auto handle = QPDFObjectHandle::newBool(value == "true");
          push(handle, PdfObject(handle));
          break;
        }
        case QPDFTokenizer::tt_null: {
          auto handle = QPDFObjectHandle::newNull();
          push(handle, PdfObject(handle));
          break;
        }
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open:
          if (open_.size() < kMaxOperandNesting) {
            open_.push_back({type == QPDFTokenizer::tt_dict_open, {}});
          }
          break;
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close:
          if (!open_.empty()) {
            Open done = std::move(open_.back());
            open_.pop_back();
            QPDFObjectHandle closed = done.close();
            push(closed, PdfObject(closed));
          }
          break;
        case QPDFTokenizer::tt_word: {
          // An operator inside an unclosed array or dictionary ends them: the operator still runs.
          open_.clear();
          if (OperatorCallback callback = table_.find(value)) callback(*this, info_);
          dropOperands();
          if (value == "BI") {
            // Pass over the image dictionary up to ID, then the data up to EI.
            input->seek(qpdf_offset_t(at), SEEK_SET);
            for (;;) {
              QPDFTokenizer::Token skip = tokenizer.readToken(input, context, true);
              budget_.operations -= tokenCost;
              if (skip.getType() == QPDFTokenizer::tt_eof) return;
              if (skip.getType() == QPDFTokenizer::tt_word && skip.getValue() == "ID") break;
            }
            tokenizer.expectInlineImage(input);
            tokenizer.readToken(input, context, true);
            at = size_t(input->tell());
          }
          break;
        }
        default:  // bad tokens, braces, comments
          break;
      }
    }
  } catch (...) {
    // A tokeniser failure ends this content; what was drawn before it stays.
  }
}

std::optional<double> PdfScanner::popNumber() {
  if (operands_.empty()) return std::nullopt;
  PdfObject top = std::move(operands_.back());
  operands_.pop_back();
  return top.number();
}

std::optional<std::string> PdfScanner::popName() {
  if (operands_.empty()) return std::nullopt;
  PdfObject top = std::move(operands_.back());
  operands_.pop_back();
  return top.name();
}

std::optional<PdfObject> PdfScanner::popObject() {
  if (operands_.empty()) return std::nullopt;
  PdfObject top = std::move(operands_.back());
  operands_.pop_back();
  return top;
}

}  // namespace vd::files
