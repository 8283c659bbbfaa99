// The content-stream scanner: tokenises content, keeps the operand stack and calls the callback
// that the operator table holds for each operator, in content order and on the caller's thread.
//
// When a callback runs, the stack holds only its operator's operands; whatever it leaves is dropped
// before the next operator. A callback may start a nested scan (a Form XObject) that shares the
// page's budget. An inline image (BI ... ID data EI) calls only the BI callback; its dictionary and
// data are passed over.
#pragma once

#include "document/pdf/ContentStream.h"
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
// is skipped and the page still converts. The bytes cover the data decoded for the page and the SVG
// text it writes.
struct ScanBudget {
  static constexpr int64_t kPageOperations = 4'000'000;
  static constexpr uint64_t kPageBytes = uint64_t{256} << 20;

  int64_t operations = kPageOperations;
  uint64_t bytes = kPageBytes;
  // Decoded data of the indirect streams met on the page: a form drawn many times is decoded once.
  std::map<int64_t, std::shared_ptr<const std::string>> decoded;

  bool exhausted() const { return operations <= 0; }
};

class PdfScanner {
 public:
  PdfScanner(const OperatorTable& table, const ContentStream& content, void* info, ScanBudget& budget);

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
  void scanData(const std::string& data);
  // A stream's decoded data, charged to the byte budget once per page.
  std::shared_ptr<const std::string> decode(const PdfObject& stream);

  const OperatorTable& table_;
  const ContentStream& content_;
  void* info_;
  ScanBudget& budget_;
  std::vector<PdfObject> operands_;
};

}  // namespace vd::files
