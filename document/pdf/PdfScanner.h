// The content-stream scanner: tokenises content, keeps the operand stack and calls the callback
// that the operator table holds for each operator, in content order and on the caller's thread.
//
// When a callback runs, the stack holds only its operator's operands; whatever it leaves is dropped
// before the next operator. A callback may start a nested scan (a Form XObject) that shares the
// page's budget. An inline image (BI ... ID data EI) calls only the BI callback; its dictionary and
// data are passed over.
#pragma once

#include "document/pdf/ContentStream.h"
#include "document/pdf/PDFFunc.h"
#include "document/pdf/PdfLimits.h"
#include "document/pdf/PdfObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class PdfScanner;

using OperatorCallback = void (*)(PdfScanner& scanner, void* info);

// Operator names to callbacks.
class OperatorTable {
 public:
  void set(std::string_view op, OperatorCallback callback);
  OperatorCallback find(std::string_view op) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t key;
    OperatorCallback callback;
  };
  std::vector<Entry> entries_;  // sorted by key
};

// The work one page may do, nested forms included. A hostile file (a form that invokes itself many
// times per level, a compression bomb drawn again and again) stops here; what lies past the budget
// is skipped and the page still converts.
//
// The operations count the tokens of nested forms and of content streams scanned a second time,
// and the work of colours and functions; the page's own content is bounded by its size instead, so
// a dense but ordinary page is drawn whole. The bytes are one budget for everything the page holds:
// the data decoded for it, the SVG text it writes, and what its state keeps (operands, saved
// graphics states, the path being built, clip paths), which comes back when that state is dropped.
// Every further scan of data already decoded is charged as well, and stays spent.
struct ScanBudget {
  int64_t operations = kPageOperations;
  uint64_t bytes = kPageBytes;
  // Decoded data of the indirect streams met on the page: a form drawn many times is decoded once.
  std::map<int64_t, std::shared_ptr<const std::string>> decoded;
  // Functions read on the page by identity, each with the number of functions its tree holds: a
  // tint transform used at every colour is read and charged once.
  struct ParsedFunction {
    std::optional<PDFFunc> fn;
    int cost;
  };
  std::map<int64_t, ParsedFunction> functions;

  bool exhausted() const { return operations <= 0; }
  // Takes `size` bytes; false, taking nothing, when fewer are left.
  bool hold(uint64_t size) {
    if (size > bytes) return false;
    bytes -= size;
    return true;
  }
  void release(uint64_t size) { bytes += size; }
};

class PdfScanner {
 public:
  // A nested scan (a form's content) is strict: every token costs an operation.
  PdfScanner(const OperatorTable& table, const ContentStream& content, void* info, ScanBudget& budget,
             bool nested = false);
  ~PdfScanner();
  PdfScanner(const PdfScanner&) = delete;
  PdfScanner& operator=(const PdfScanner&) = delete;

  // Runs the whole content (every stream, in order, as one).
  void scan();

  // The top operand, removed; nothing when the stack is empty or it has another type (it is
  // removed all the same).
  std::optional<double> popNumber();
  std::optional<std::string> popName();
  std::optional<PdfObject> popObject();
  size_t operandCount() const { return operands_.size(); }

  const ContentStream& content() const { return content_; }
  const OperatorTable& table() const { return table_; }
  void* info() const { return info_; }
  ScanBudget& budget() { return budget_; }

 private:
  // An array or dictionary being read, with the items read so far.
  struct Open {
    bool dictionary;
    std::vector<QPDFObjectHandle> items;

    QPDFObjectHandle close();
  };

  // Scans one stream's data; operands and open containers carry over to the next stream. In a
  // strict scan every token costs an operation.
  void scanData(const std::string& data, bool strict);
  // Whether a value read now would be kept: outside containers always, inside while the innermost
  // one has room and the budget holds another item.
  bool room() const;
  // A value read inside a container (`value`) or outside (`operand`); dropped where there is no room.
  void push(QPDFObjectHandle value, PdfObject operand);
  // Drops the operands and open containers, giving back what they held.
  void dropOperands();
  // A stream's decoded data, charged to the byte budget when it is decoded and again at every
  // later scan; empty once the budget cannot pay for it.
  std::shared_ptr<const std::string> decode(const PdfObject& stream);

  const OperatorTable& table_;
  const ContentStream& content_;
  void* info_;
  ScanBudget& budget_;
  bool nested_;
  std::vector<PdfObject> operands_;
  std::vector<Open> open_;
  uint64_t heldItems_ = 0;  // container items of the operands, charged to the held bytes
};

}  // namespace vd::files
